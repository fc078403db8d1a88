CREATE TABLE items (code TEXT, name TEXT, qty INTEGER, price REAL, sold DATE, stamped TIMESTAMP, note TEXT);
INSERT INTO items VALUES ('000123', '髙橋 商店', 12, 1234.5, '2026-01-05', '2026-01-05 09:30:15', NULL);
INSERT INTO items VALUES ('000456', 'A long customer name that runs on', 3, 0.25, '2025-12-31', '2025-12-31 23:59:59', 'メモ & <note>');
INSERT INTO items VALUES ('000789', '𠮷野家', NULL, NULL, NULL, NULL, '');
INSERT INTO items VALUES ('000999', '長い備考', 1, 10, '2026-02-01', '2026-02-01 00:00:00', 'とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。とても長い備考です。');

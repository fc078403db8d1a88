SELECT code AS コード, name AS 品名, qty AS 数量, price AS 単価, sold AS 売上日, stamped AS 記録日時, note AS 備考
FROM items WHERE name LIKE '%' || coalesce(?, '') || '%' ORDER BY code

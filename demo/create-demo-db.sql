-- The demo report's database: a sales table with some thousands of rows.
-- Run with: sqlite3 demo/demo.db < demo/create-demo-db.sql
DROP TABLE IF EXISTS sales;
DROP TABLE IF EXISTS customers;
DROP TABLE IF EXISTS products;

CREATE TABLE customers (
  code   TEXT PRIMARY KEY,  -- leading zeros matter: '000123'
  name   TEXT NOT NULL,
  region TEXT NOT NULL
);
CREATE TABLE products (
  id    INTEGER PRIMARY KEY,
  name  TEXT NOT NULL,
  price INTEGER NOT NULL,
  category TEXT             -- product group: 飲料, 菓子, 調味料
);
CREATE TABLE sales (
  slip_no       INTEGER PRIMARY KEY,
  sale_date     DATE NOT NULL,        -- 'YYYY-MM-DD'
  customer_code TEXT NOT NULL REFERENCES customers(code),
  product_id    INTEGER NOT NULL REFERENCES products(id),
  quantity      INTEGER NOT NULL,
  amount        INTEGER NOT NULL,
  note          TEXT                  -- often empty (NULL)
);

WITH RECURSIVE
  family(i, n) AS (VALUES (0,'佐藤'),(1,'鈴木'),(2,'高橋'),(3,'田中'),(4,'伊藤'),(5,'渡辺'),
                          (6,'山本'),(7,'中村'),(8,'小林'),(9,'加藤'),(10,'吉田'),(11,'山田')),
  given(i, n) AS (VALUES (0,'商店'),(1,'工業'),(2,'食品'),(3,'物産'),(4,'電機'),(5,'建設'),(6,'薬局')),
  cust(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM cust WHERE k < 60)
INSERT INTO customers (code, name, region)
SELECT printf('%06d', k * 37),
       (SELECT n FROM family WHERE i = k % 12) || (SELECT n FROM given WHERE i = k % 7),
       CASE k % 4 WHEN 0 THEN '北海道' WHEN 1 THEN '東日本' WHEN 2 THEN '西日本' ELSE '九州' END
FROM cust;

INSERT INTO products (id, name, price, category) VALUES
  (1, '緑茶 500ml', 120, '飲料'), (2, 'ほうじ茶 2L', 280, '飲料'), (3, '煎餅 詰め合わせ', 1500, '菓子'),
  (4, '羊羹', 980, '菓子'), (5, '抹茶ラテ', 160, '飲料'), (6, '和菓子セット', 3200, '菓子'),
  (7, '味噌 1kg', 650, '調味料'), (8, '醤油 1L', 430, '調味料');

WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 5000)
INSERT INTO sales (slip_no, sale_date, customer_code, product_id, quantity, amount, note)
SELECT 100000 + n,
       date('2026-01-01', '+' || ((n * 7919) % 365) || ' days'),
       printf('%06d', (1 + (n * n * 7 + n * 31) % 59) * 37),
       1 + ((n * n + n * 37) % 97) % 8,
       1 + (n * n * 5 + n * 17) % 23,
       (1 + (n * n * 5 + n * 17) % 23) * (SELECT price FROM products WHERE id = 1 + ((n * n + n * 37) % 97) % 8),
       CASE WHEN n % 9 = 0 THEN '至急' WHEN n % 13 = 0 THEN '返品あり' WHEN n % 5 = 0 THEN '' ELSE NULL END
FROM s;

-- The demo report's tables on MariaDB (load the rows of the SQLite demo
-- database as INSERT statements, see README.md).
DROP TABLE IF EXISTS sales;
DROP TABLE IF EXISTS customers;
DROP TABLE IF EXISTS products;
CREATE TABLE customers (
  code   varchar(20) PRIMARY KEY,
  name   varchar(100) NOT NULL,
  region varchar(20) NOT NULL
) CHARACTER SET utf8mb4;
CREATE TABLE products (
  id    int PRIMARY KEY,
  name  varchar(100) NOT NULL,
  price int NOT NULL,
  category varchar(20)
) CHARACTER SET utf8mb4;
CREATE TABLE sales (
  slip_no       int PRIMARY KEY,
  sale_date     date NOT NULL,
  customer_code varchar(20) NOT NULL,
  product_id    int NOT NULL,
  quantity      int NOT NULL,
  amount        int NOT NULL,
  note          text,
  FOREIGN KEY (customer_code) REFERENCES customers(code),
  FOREIGN KEY (product_id) REFERENCES products(id)
) CHARACTER SET utf8mb4;

-- The demo report's tables on PostgreSQL (load the rows of the SQLite demo
-- database with COPY, see README.md).
DROP TABLE IF EXISTS sales;
DROP TABLE IF EXISTS customers;
DROP TABLE IF EXISTS products;
CREATE TABLE customers (code text PRIMARY KEY, name text NOT NULL, region text NOT NULL);
CREATE TABLE products (id integer PRIMARY KEY, name text NOT NULL, price integer NOT NULL, category text);
CREATE TABLE sales (
  slip_no       integer PRIMARY KEY,
  sale_date     date NOT NULL,
  customer_code text NOT NULL REFERENCES customers(code),
  product_id    integer NOT NULL REFERENCES products(id),
  quantity      integer NOT NULL,
  amount        integer NOT NULL,
  note          text
);

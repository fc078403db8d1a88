SELECT s.slip_no       AS 伝票番号,
       s.sale_date     AS 売上日,
       s.customer_code AS 顧客コード,
       c.name          AS 顧客名,
       c.region        AS 地区,
       p.name          AS 商品名,
       s.quantity      AS 数量,
       s.amount        AS 金額,
       s.note          AS 備考
FROM sales s
JOIN customers c ON c.code = s.customer_code
JOIN products p ON p.id = s.product_id
WHERE s.sale_date BETWEEN replace(?, '/', '-') AND replace(?, '/', '-')
ORDER BY s.sale_date, s.slip_no

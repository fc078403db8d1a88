SELECT c.code AS 顧客コード, c.name AS 顧客名, c.region AS 地区,
       count(*) AS 件数, sum(s.amount) AS 金額合計
FROM sales s JOIN customers c ON c.code = s.customer_code
WHERE s.sale_date BETWEEN replace(?, '/', '-') AND replace(?, '/', '-')
GROUP BY c.code, c.name, c.region
ORDER BY 金額合計 DESC

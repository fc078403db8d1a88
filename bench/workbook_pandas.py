"""The reference for the workbook benchmark: the same rows read with pyodbc
into a pandas DataFrame and written with pandas' xlsxwriter engine.

    python3 workbook_pandas.py DSN ROWS OUTPUT.xlsx
"""
import sys
import warnings

import pandas
import pyodbc


def main():
    # pandas prefers SQLAlchemy but reads a plain DBAPI connection all the same.
    warnings.filterwarnings("ignore", category=UserWarning)
    dsn, rows, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    connection = pyodbc.connect("DSN=%s" % dsn)
    frame = pandas.read_sql(
        "SELECT id, code, name, amount, quantity, sold_on, note, updated_at FROM sales LIMIT %d" % rows,
        connection)
    frame.to_excel(output, index=False, engine="xlsxwriter")
    return 0 if len(frame) == rows else 1


if __name__ == "__main__":
    sys.exit(main())

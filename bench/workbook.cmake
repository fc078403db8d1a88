# Workbook benchmark.

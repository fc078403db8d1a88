# Tests of the workbook writer.
joken_add_test(test_workbook_writer SOURCES test_workbook_writer.cpp LIBS joken_report)

# Tests of the Print command.
joken_add_test(test_print_query SOURCES test_print_query.cpp LIBS joken_report)

# Number and date text, field editing, the check before output.
joken_add_test(test_conversions SOURCES test_conversions.cpp LIBS joken_conditions)
joken_add_test(test_condition_field SOURCES test_condition_field.cpp LIBS joken_conditions)
joken_add_test(test_condition_check SOURCES test_condition_check.cpp LIBS joken_conditions)

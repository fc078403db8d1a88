# Tests of the MAIN.INI definition and the builder.
joken_add_test(test_builder_definition SOURCES test_builder_definition.cpp MainIniFolder.h
  LIBS joken_conditions)
joken_add_test(test_builder_form SOURCES test_builder_form.cpp MainIniFolder.h
  LIBS joken_conditions)

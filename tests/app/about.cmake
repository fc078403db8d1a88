# Tests of the About box.
joken_add_test(test_about_dialog SOURCES test_about_dialog.cpp LIBS joken_app)
target_compile_definitions(test_about_dialog PRIVATE JOKEN_TEST_PROJECT_VERSION="${PROJECT_VERSION}")

# Tests of start-up and the main window.
joken_add_test(test_window SOURCES test_window.cpp LIBS joken_app)
joken_add_test(test_window_startup SOURCES test_window_startup.cpp ReportFolder.h LIBS joken_app)
joken_add_test(test_window_single_instance SOURCES test_window_single_instance.cpp ReportFolder.h
  LIBS joken_app)
# These start the built program itself.
add_dependencies(test_window_startup joken)
add_dependencies(test_window_single_instance joken)

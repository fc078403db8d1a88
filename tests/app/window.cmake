# Tests of start-up and the main window.
joken_add_test(test_window SOURCES test_window.cpp LIBS joken_app)
# The window's title as an X11 window manager is given it, on Xvfb.
add_test(NAME test_window_title_x11
  COMMAND xvfb-run -a -s "-screen 0 1024x768x24" $<TARGET_FILE:test_window> titleBarShowsTheCaption)
set_tests_properties(test_window_title_x11 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 120)
joken_add_test(test_window_startup SOURCES test_window_startup.cpp ReportFolder.h LIBS joken_app)
joken_add_test(test_window_single_instance SOURCES test_window_single_instance.cpp ReportFolder.h
  LIBS joken_app)
# These start the built program itself.
add_dependencies(test_window_startup joken)
add_dependencies(test_window_single_instance joken)

# One report end to end: the window's Print and joken-batch, on SQLite and PostgreSQL.
joken_add_test(test_print_end_to_end SOURCES test_print_end_to_end.cpp LIBS joken_app TIMEOUT 900)
add_dependencies(test_print_end_to_end joken-batch)

# A report that writes CSV, printed in the window and by joken-batch.
joken_add_test(test_window_csv SOURCES test_window_csv.cpp LIBS joken_app)
add_dependencies(test_window_csv joken-batch)

# The built program under Xvfb, printed through its menu with the keyboard.
add_test(NAME test_xvfb_menu_print
  COMMAND xvfb-run -a -s "-screen 0 1024x768x24" ${CMAKE_CURRENT_SOURCE_DIR}/xvfb_menu_print.sh
    ${PROJECT_SOURCE_DIR} $<TARGET_FILE:joken>)
set_tests_properties(test_xvfb_menu_print PROPERTIES TIMEOUT 120)

# A report at the definition's limit through every path.
# Under ASan (with full malloc stacks) its four runs of joken-batch over
# 32,767 controls take about four minutes of the whole.
joken_add_test(test_limits SOURCES test_limits.cpp LIBS joken_app TIMEOUT 1500)
add_dependencies(test_limits joken-batch)

# MAIN.INI edited while the window is open: the offer, the rebuild, a broken file.
joken_add_test(test_window_reload SOURCES test_window_reload.cpp LIBS joken_app)

# Saves a window of the X server as a PNG (scripts/tutorial-screenshots.sh).
add_executable(x11_grab x11_grab.cpp)
target_link_libraries(x11_grab PRIVATE Qt6::Gui)
joken_target_defaults(x11_grab)

# joken and joken-open, the built programs, where there is no display.
joken_add_test(test_no_display SOURCES test_no_display.cpp)
add_dependencies(test_no_display joken joken-open)

# The window's starting values: DEFAULT, and the values of the last Print with REMEMBER=1.
joken_add_test(test_window_defaults SOURCES test_window_defaults.cpp LIBS joken_app)
# Pages placed by LAYOUT=AUTO: offscreen at the desktop's text sizes 100, 125
# and 150 % (font DPI 96, 120, 144, without Qt's scaling, as X11 desktops
# set it), and on Xvfb.
joken_add_test(test_window_layout SOURCES test_window_layout.cpp LIBS joken_app)
foreach(dpi 120 144)
  add_test(NAME test_window_layout_${dpi}dpi COMMAND test_window_layout)
  set_tests_properties(test_window_layout_${dpi}dpi PROPERTIES TIMEOUT 120 ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;QT_ENABLE_HIGHDPI_SCALING=0;QT_FONT_DPI=${dpi};JOKEN_SOURCE_DIR=${PROJECT_SOURCE_DIR};JOKEN_BINARY_DIR=${PROJECT_BINARY_DIR}")
endforeach()
add_test(NAME test_window_layout_x11
  COMMAND xvfb-run -a -s "-screen 0 1024x768x24" $<TARGET_FILE:test_window_layout>)
set_tests_properties(test_window_layout_x11 PROPERTIES TIMEOUT 120 ENVIRONMENT
  "QT_QPA_PLATFORM=xcb;JOKEN_SOURCE_DIR=${PROJECT_SOURCE_DIR};JOKEN_BINARY_DIR=${PROJECT_BINARY_DIR}")
# Lists filled from a query in the window: the chain of refills, a slow
# query on PostgreSQL, an error in the status bar.
joken_add_test(test_window_lists SOURCES test_window_lists.cpp LIBS joken_app)

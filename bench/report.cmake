# The product as whole processes (bench/run-report.sh): joken-batch and the
# window's Print against a bare ODBC fetch of the same query.
add_executable(bare_fetch bare_fetch.c)
find_package(Threads REQUIRED)
target_link_libraries(bare_fetch PRIVATE PkgConfig::ODBC Threads::Threads ${CMAKE_DL_LIBS})
set_target_properties(bare_fetch PROPERTIES AUTOMOC OFF) # plain C, nothing of Qt
target_compile_options(bare_fetch PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
if(JOKEN_WERROR)
  target_compile_options(bare_fetch PRIVATE -Werror)
endif()

add_executable(bench_print_window print_window.cpp)
target_link_libraries(bench_print_window PRIVATE joken_app)
joken_target_defaults(bench_print_window)

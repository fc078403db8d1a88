# Workbook benchmark: a whole report against a bare ODBC fetch, a plain
# libxlsxwriter loop and pandas (bench/run-workbook.sh builds and runs it).
# Only this benchmark needs libxlsxwriter (its baseline), so only it looks for it.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
add_executable(bench_workbook workbook_bench.cpp)
target_link_libraries(bench_workbook PRIVATE joken_core_report joken_platform_odbc PkgConfig::ODBC PkgConfig::XLSXWRITER)
joken_target_defaults(bench_workbook)
configure_file(workbook_pandas.py ${CMAKE_CURRENT_BINARY_DIR}/workbook_pandas.py COPYONLY)

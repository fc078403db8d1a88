# Data-access benchmark: the layer against a bare ODBC loop on SQLite.
add_executable(bench_odbc odbc_bench.cpp)
target_link_libraries(bench_odbc PRIVATE joken_platform_odbc Qt6::Core PkgConfig::ODBC)
joken_target_defaults(bench_odbc)

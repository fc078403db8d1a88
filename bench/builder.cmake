# Condition window benchmark.
add_executable(bench_builder bench_builder.cpp)
target_link_libraries(bench_builder PRIVATE joken_app_conditions)
joken_target_defaults(bench_builder)

# Benchmark of the document reader on large objects (run by hand, not by the test command).
add_executable(bench_json_read bench/json_read.cpp)
target_link_libraries(bench_json_read PRIVATE hostcore)

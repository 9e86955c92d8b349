# Benchmark of the serial link over a pseudo-terminal (run by hand, not by the test command).
# It uses the scripted device of the test support, which exists only when tests are built.
if(BUILD_TESTING)
    add_executable(bench_serial_latency bench/serial_latency.cpp)
    target_link_libraries(bench_serial_latency PRIVATE portlink testserial)
endif()
# One listing of the serial ports beside Qt's own listing (run by hand).
add_executable(bench_port_listing bench/port_listing.cpp)
target_link_libraries(bench_port_listing PRIVATE platformserial Qt6::SerialPort)

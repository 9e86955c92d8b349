# Benchmark of the update download's Cancel and of the window's event loop meanwhile (run by
# hand). It uses the loopback HTTP server and the signing key of the test support, which exist
# only when tests are built.
if(BUILD_TESTING)
    add_executable(bench_update_cancel bench/update_cancel.cpp)
    target_link_libraries(bench_update_cancel PRIVATE herald courier hostui testhttp testsigning
                                                      Qt6::Widgets)
endif()

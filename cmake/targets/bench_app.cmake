# Benchmarks of the whole application (run by hand, not by the test command): the road of a
# press from the keypad's write to the action's start, the start-up time with its peak memory,
# and the idle CPU, the last two beside a bare Qt widgets window built here as their yardstick.
# The press road uses the scripted device of the test support, which exists only when tests are
# built.
add_executable(bench_bare_window bench/bare_window.cpp)
target_link_libraries(bench_bare_window PRIVATE Qt6::Widgets)
add_executable(bench_startup bench/startup.cpp)
target_link_libraries(bench_startup PRIVATE apphost hostui profilestore Qt6::Widgets)
add_dependencies(bench_startup bench_bare_window)
add_executable(bench_idle_cpu bench/idle_cpu.cpp)
target_link_libraries(bench_idle_cpu PRIVATE apphost hostui Qt6::Widgets)
add_dependencies(bench_idle_cpu bench_bare_window)
if(BUILD_TESTING)
    add_executable(bench_press_road bench/press_road.cpp)
    target_link_libraries(bench_press_road PRIVATE apphost maestro tether hostui portlink testserial
                                                   Qt6::Widgets)
endif()

# Benchmarks of the whole application (run by hand, not by the test command): the road of a
# press from the keypad's write to the action's start, and the start-up time with its peak
# memory. The press road uses the scripted device of the test support, which exists only when
# tests are built.
add_executable(bench_startup bench/startup.cpp)
target_link_libraries(bench_startup PRIVATE apphost hostui profilestore Qt6::Widgets)
if(BUILD_TESTING)
    add_executable(bench_press_road bench/press_road.cpp)
    target_link_libraries(bench_press_road PRIVATE apphost maestro tether hostui portlink testserial
                                                   Qt6::Widgets)
endif()

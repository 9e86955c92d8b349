# Test support: the scripted keypad on the master side of a pseudo-terminal pair. Later test
# files and the serial benchmark link it.
add_library(testserial STATIC
    tests/support/scripted_device.h tests/support/scripted_device.cpp)
target_include_directories(testserial PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(testserial PUBLIC Qt6::Core PRIVATE util)
set_target_properties(testserial PROPERTIES POSITION_INDEPENDENT_CODE ON)

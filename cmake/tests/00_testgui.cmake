# Test support for window and dialog tests: the modal-dialog answerer.
add_library(testgui STATIC tests/support/modal_answerer.h tests/support/modal_answerer.cpp)
target_include_directories(testgui PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(testgui PUBLIC Qt6::Widgets Qt6::Test)
# A stand-in system tray on the test's X server.
add_library(testtray STATIC tests/support/system_tray_owner.h tests/support/system_tray_owner.cpp)
target_include_directories(testtray PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(testtray PUBLIC Qt6::Core PRIVATE X11::X11)

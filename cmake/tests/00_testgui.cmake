# Test support for window and dialog tests: the modal-dialog answerer.
add_library(testgui STATIC tests/support/modal_answerer.h tests/support/modal_answerer.cpp)
target_include_directories(testgui PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(testgui PUBLIC Qt6::Widgets Qt6::Test)

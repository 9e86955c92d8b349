# The application.
add_executable(velmora src/main.cpp)
target_link_libraries(velmora PRIVATE profilestore hostcore Qt6::Widgets)

# Developer tools for the window's pictures: the icon drawings and a rendering of the window.
add_executable(velmora_draw_icons tools/draw_icons.cpp)
target_link_libraries(velmora_draw_icons PRIVATE Qt6::Gui)

add_executable(velmora_render_window tools/render_window.cpp)
target_link_libraries(velmora_render_window PRIVATE hostui)

# Desktop facilities, the action executor, macros and the macro recorder. The X11 ones drive a
# real X server (xvfb-run from the test command).
set(velmora_key_probe tests/support/key_event_probe.h tests/support/key_event_probe.cpp)

# A plain Xlib client that reports the keys it reads; the keyboard test stops it for a moment
# to read its events late.
add_executable(velmora_x11_key_reader tests/support/x11_key_reader.cpp)
target_include_directories(velmora_x11_key_reader PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(velmora_x11_key_reader PRIVATE platformdesktop X11::X11)

velmora_test(tst_x11_keyboard
    SOURCES tests/platform/tst_x11_keyboard.cpp ${velmora_key_probe}
    LIBS platformdesktop X11::X11 Qt6::Widgets
    X11)
target_compile_definitions(tst_x11_keyboard PRIVATE
    VELMORA_KEY_READER="$<TARGET_FILE:velmora_x11_key_reader>")
add_dependencies(tst_x11_keyboard velmora_x11_key_reader)
velmora_test(tst_x11_screen_capture
    SOURCES tests/platform/tst_x11_screen_capture.cpp
    LIBS platformdesktop Qt6::Widgets
    X11)
velmora_test(tst_desktop_facilities
    SOURCES tests/platform/tst_desktop_facilities.cpp
    LIBS platformdesktop Qt6::Gui)
velmora_test(tst_command_tokenizer
    SOURCES tests/services/tst_command_tokenizer.cpp
    LIBS spindle)
velmora_test(tst_action_executor
    SOURCES tests/services/tst_action_executor.cpp
    LIBS spindle Qt6::Gui)
velmora_test(tst_action_executor_x11
    SOURCES tests/services/tst_action_executor_x11.cpp ${velmora_key_probe}
    LIBS spindle X11::X11 Qt6::Widgets
    X11)
velmora_test(tst_macro_recorder_worker
    SOURCES tests/workers/tst_macro_recorder_worker.cpp
    LIBS lantern)
velmora_test(tst_macro_recorder_x11
    SOURCES tests/workers/tst_macro_recorder_x11.cpp
    LIBS lantern spindle Qt6::Widgets
    X11)

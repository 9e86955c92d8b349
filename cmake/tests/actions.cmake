# Desktop facilities, the action executor, macros and the macro recorder. The X11 ones drive a
# real X server (xvfb-run from the test command).
set(velmora_key_probe tests/support/key_event_probe.h tests/support/key_event_probe.cpp)

velmora_test(tst_x11_keyboard
    SOURCES tests/platform/tst_x11_keyboard.cpp ${velmora_key_probe}
    LIBS platformdesktop X11::X11 Qt6::Widgets
    X11)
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

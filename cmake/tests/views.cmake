# The main window, its panels and the virtual keyboard dialog, on real widgets (offscreen).
velmora_test(tst_main_window SOURCES tests/views/tst_main_window.cpp LIBS hostui testgui)
velmora_test(tst_virtual_keyboard_dialog
    SOURCES tests/views/tst_virtual_keyboard_dialog.cpp LIBS hostui testgui)
velmora_test(tst_macro_recording
    SOURCES tests/views/tst_macro_recording.cpp LIBS hostui lantern platformdesktop)
velmora_test(tst_flash_progress_dialog
    SOURCES tests/views/tst_flash_progress_dialog.cpp LIBS hostui)
velmora_test(tst_onboard_profile_editor_dialog
    SOURCES tests/views/tst_onboard_profile_editor_dialog.cpp LIBS hostui almanac testgui)
velmora_test(tst_window_on_small_screens
    SOURCES tests/views/tst_window_on_small_screens.cpp LIBS hostui
    SCREENS 1366x768 1280x720)
# The window with a system tray, on a real X server.
velmora_test(tst_main_window_tray
    SOURCES tests/views/tst_main_window_tray.cpp
        src/platform/posix/termination_signals.h src/platform/posix/termination_signals.cpp
    LIBS hostui testgui testtray
    X11)

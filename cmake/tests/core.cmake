# The application core end to end: the real window (offscreen), the real services, the core as
# the entry point builds it, and the scripted keypad on a pseudo-terminal.
set(velmora_app_harness tests/support/app_harness.h)

velmora_test(tst_application_core
    SOURCES tests/controllers/tst_application_core.cpp ${velmora_app_harness}
    LIBS apphost maestro tether hostui hostworkers spindle testserial testgui)
velmora_test(tst_button_editing
    SOURCES tests/controllers/tst_button_editing.cpp ${velmora_app_harness}
    LIBS apphost maestro tether hostui hostworkers spindle testserial testgui)
velmora_test(tst_line_routing
    SOURCES tests/controllers/tst_line_routing.cpp ${velmora_app_harness}
    LIBS apphost maestro tether quiver hostui hostworkers spindle testserial testgui)

# The entry point as a child process.
velmora_test(tst_entry_point SOURCES tests/tst_entry_point.cpp LIBS Qt6::Core Qt6::Network)
target_compile_definitions(tst_entry_point PRIVATE VELMORA_APP_PATH="$<TARGET_FILE:velmora>")
add_dependencies(tst_entry_point velmora)
velmora_test(tst_sync_controller
    SOURCES tests/controllers/tst_sync_controller.cpp ${velmora_app_harness}
    LIBS apphost maestro padmirror tether hostui hostworkers testserial testgui)
# The entry point as a child process on a real X server with a system tray.
velmora_test(tst_entry_point_tray SOURCES tests/tst_entry_point_tray.cpp LIBS testtray X11)
target_compile_definitions(tst_entry_point_tray PRIVATE VELMORA_APP_PATH="$<TARGET_FILE:velmora>")
add_dependencies(tst_entry_point_tray velmora)

# Firmware flashing over the stand-in upload tool, which the tests place at the tool's fixed
# path under a temporary resource root.
add_executable(velmora_standin_upload_tool tests/support/standin_upload_tool.cpp)

function(velmora_flashing_test name)
    velmora_test(${name} ${ARGN})
    target_compile_definitions(${name} PRIVATE
        VELMORA_STANDIN_TOOL="$<TARGET_FILE:velmora_standin_upload_tool>")
    add_dependencies(${name} velmora_standin_upload_tool)
endfunction()

velmora_flashing_test(tst_flasher_service
    SOURCES tests/services/tst_flasher_service.cpp tests/support/standin_tool.h
    LIBS kiln)
velmora_flashing_test(tst_flasher_worker
    SOURCES tests/workers/tst_flasher_worker.cpp tests/support/standin_tool.h
    LIBS hostworkers kiln)
velmora_flashing_test(tst_flash_controller
    SOURCES tests/controllers/tst_flash_controller.cpp tests/support/app_loop.h
            tests/support/standin_tool.h tests/support/upload_driver.h
    LIBS anvil hostui hostworkers testserial testgui)
velmora_flashing_test(tst_firmware_upload
    SOURCES tests/controllers/tst_firmware_upload.cpp tests/support/app_harness.h
            tests/support/app_loop.h tests/support/standin_tool.h tests/support/upload_driver.h
            src/platform/posix/termination_signals.h src/platform/posix/termination_signals.cpp
    LIBS apphost maestro tether anvil kiln hostui hostworkers spindle testserial testgui)

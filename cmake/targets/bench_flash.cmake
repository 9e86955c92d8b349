# Benchmark of the firmware upload's output view (run by hand, not by the test command): the
# longest hold of the event loop while the upload tool writes very long lines, beside the view's
# former append path and an idle loop. It runs the stand-in upload tool of the test support,
# which exists only when tests are built.
if(BUILD_TESTING)
    add_executable(bench_flash_output bench/flash_output.cpp tests/support/standin_tool.h)
    target_include_directories(bench_flash_output PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(bench_flash_output PRIVATE hostui hostworkers kiln Qt6::Widgets)
    target_compile_definitions(bench_flash_output PRIVATE
        VELMORA_STANDIN_TOOL="$<TARGET_FILE:velmora_standin_upload_tool>")
    add_dependencies(bench_flash_output velmora_standin_upload_tool)
endif()

include(GenerateExportHeader)

set(VELMORA_EXPORT_DIR ${CMAKE_BINARY_DIR}/exports)

# velmora_library(<name> SOURCES ... [PUBLIC libs...] [PRIVATE libs...])
# A shared library with hidden symbols and its own <name>_export.h.
function(velmora_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    generate_export_header(${name} EXPORT_FILE_NAME ${VELMORA_EXPORT_DIR}/${name}_export.h)
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
        $<BUILD_INTERFACE:${VELMORA_EXPORT_DIR}>)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # Fewer symbol look-ups when the application starts: calls inside a library bind to it at
    # link time, and libraries nothing uses are not recorded as needed.
    target_link_options(${name} PRIVATE -Wl,-O1 -Wl,--as-needed -Wl,-Bsymbolic-functions)
endfunction()

# velmora_test(<name> SOURCES ... LIBS ... [X11] [SCREENS WxH...] [TIMEOUT seconds])
# One Qt Test executable per test file. Tests marked X11 run under a real
# X server (xvfb-run from the test command); the others use the offscreen
# platform. With SCREENS the executable runs once per screen size, each time
# on an X server of its own with one screen of that size (test <name>_<WxH>).
function(velmora_test name)
    cmake_parse_arguments(ARG "X11" "TIMEOUT" "SOURCES;LIBS;SCREENS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(ARG_SCREENS)
        foreach(screen IN LISTS ARG_SCREENS)
            add_test(NAME ${name}_${screen}
                COMMAND xvfb-run -a -s "-screen 0 ${screen}x24" $<TARGET_FILE:${name}>)
            set_tests_properties(${name}_${screen} PROPERTIES LABELS x11 TIMEOUT ${ARG_TIMEOUT}
                RUN_SERIAL ON)
        endforeach()
        return()
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_X11)
        set_tests_properties(${name} PROPERTIES LABELS x11 TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL ON)
    else()
        set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT ${ARG_TIMEOUT}
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
endfunction()

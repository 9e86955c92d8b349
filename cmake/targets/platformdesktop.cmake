# The desktop facilities below the action executor and the macro recorder: keyboard injection,
# the global keyboard hook, screen capture, the URL opener and child processes. X11 backends.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
if(NOT X11_Xtst_FOUND OR NOT X11_Xrandr_FOUND)
    message(FATAL_ERROR "platformdesktop needs the XTest/XRecord and RandR development files "
                        "(Debian: libxtst-dev libxrandr-dev)")
endif()

velmora_library(platformdesktop
    SOURCES
        src/platform/desktop_error.h src/platform/desktop_error.cpp
        src/platform/named_key.h src/platform/named_key.cpp
        src/platform/keyboard_injector.h src/platform/keyboard_injector.cpp
        src/platform/keyboard_hook.h src/platform/keyboard_hook.cpp
        src/platform/screen_capture.h src/platform/screen_capture.cpp
        src/platform/url_opener.h src/platform/url_opener.cpp
        src/platform/process_launcher.h src/platform/process_launcher.cpp
        src/platform/desktop_platform.h src/platform/desktop_platform.cpp
        src/platform/x11/x11_connection.h src/platform/x11/x11_connection.cpp
        src/platform/x11/x11_keysyms.h src/platform/x11/x11_keysyms.cpp
        src/platform/x11/x11_keyboard_injector.h src/platform/x11/x11_keyboard_injector.cpp
        src/platform/x11/x11_keyboard_hook.h src/platform/x11/x11_keyboard_hook.cpp
        src/platform/x11/x11_screen_capture.h src/platform/x11/x11_screen_capture.cpp
        src/platform/qt/qt_url_opener.h src/platform/qt/qt_url_opener.cpp
        src/platform/posix/posix_process_launcher.h src/platform/posix/posix_process_launcher.cpp
    PUBLIC hostcore Qt6::Core Qt6::Gui
    PRIVATE platformprocess X11::X11 X11::Xtst X11::Xrandr PkgConfig::XKBCOMMON)

#include "platform/desktop_platform.h"

#include "platform/posix/posix_process_launcher.h"
#include "platform/qt/qt_url_opener.h"
#include "platform/x11/x11_keyboard_hook.h"
#include "platform/x11/x11_keyboard_injector.h"
#include "platform/x11/x11_screen_capture.h"

namespace platform {

std::unique_ptr<KeyboardInjector> create_keyboard_injector() {
    return std::make_unique<x11::X11KeyboardInjector>();
}

std::unique_ptr<KeyboardHook> create_keyboard_hook() {
    return std::make_unique<x11::X11KeyboardHook>();
}

std::unique_ptr<ScreenCapture> create_screen_capture() {
    return std::make_unique<x11::X11ScreenCapture>();
}

std::unique_ptr<UrlOpener> create_url_opener() {
    return std::make_unique<QtUrlOpener>();
}

std::unique_ptr<ProcessLauncher> create_process_launcher() {
    return std::make_unique<posix::PosixProcessLauncher>();
}

DesktopFacilities create_desktop_facilities() {
    DesktopFacilities f;
    f.keyboard = create_keyboard_injector();
    f.screen = create_screen_capture();
    f.urls = create_url_opener();
    f.processes = create_process_launcher();
    return f;
}

} // namespace platform

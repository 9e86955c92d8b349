#pragma once

#include "platform/keyboard_hook.h"
#include "platform/keyboard_injector.h"
#include "platform/process_launcher.h"
#include "platform/screen_capture.h"
#include "platform/url_opener.h"
#include "platformdesktop_export.h"

#include <memory>

namespace platform {

// The desktop facilities one action executor uses.
struct DesktopFacilities {
    std::unique_ptr<KeyboardInjector> keyboard;
    std::unique_ptr<ScreenCapture> screen;
    std::unique_ptr<UrlOpener> urls;
    std::unique_ptr<ProcessLauncher> processes;
};

// The backends for this system. Creating them never fails and touches no display yet: a missing
// display shows up as a DesktopError when a facility is first used.
PLATFORMDESKTOP_EXPORT std::unique_ptr<KeyboardInjector> create_keyboard_injector();
PLATFORMDESKTOP_EXPORT std::unique_ptr<KeyboardHook> create_keyboard_hook();
PLATFORMDESKTOP_EXPORT std::unique_ptr<ScreenCapture> create_screen_capture();
PLATFORMDESKTOP_EXPORT std::unique_ptr<UrlOpener> create_url_opener();
PLATFORMDESKTOP_EXPORT std::unique_ptr<ProcessLauncher> create_process_launcher();
PLATFORMDESKTOP_EXPORT DesktopFacilities create_desktop_facilities();

} // namespace platform

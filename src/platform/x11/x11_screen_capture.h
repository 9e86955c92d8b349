#pragma once

#include "platform/screen_capture.h"
#include "platformdesktop_export.h"

namespace platform::x11 {

// Reads the screen with Xlib on a connection opened for each capture, so any thread may call it.
// The first monitor is the first one RandR reports; without RandR 1.5 the whole root window.
class PLATFORMDESKTOP_EXPORT X11ScreenCapture final : public ScreenCapture {
public:
    QImage capture_first_monitor() override;
};

} // namespace platform::x11

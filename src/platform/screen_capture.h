#pragma once

#include "platformdesktop_export.h"

#include <QImage>

namespace platform {

// Grabs what the screen shows. Safe to call from any thread.
class PLATFORMDESKTOP_EXPORT ScreenCapture {
public:
    virtual ~ScreenCapture();

    // One capture of the first monitor. Throws DesktopError when the screen cannot be read.
    virtual QImage capture_first_monitor() = 0;
};

} // namespace platform

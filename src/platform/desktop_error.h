#pragma once

#include "platformdesktop_export.h"
#include "utils/errors.h"

namespace platform {

// A failure of the desktop facilities (keyboard, hook, screen, processes): no display, a key that
// cannot be produced, a program that cannot be started. Callers wrap it in their own error type.
class PLATFORMDESKTOP_EXPORT DesktopError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~DesktopError() override;
};

} // namespace platform

#include "platform/desktop_error.h"

namespace platform {

DesktopError::~DesktopError() = default;

} // namespace platform

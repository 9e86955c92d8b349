/*
 * Defines the capture interface's virtual destructor out of line, anchoring its vtable here.
 */
#include "platform/screen_capture.h"

namespace platform {

ScreenCapture::~ScreenCapture() = default;

} // namespace platform

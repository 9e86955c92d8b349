/*
 * Defines the launcher interface's virtual destructor out of line, anchoring its vtable here.
 */
#include "platform/process_launcher.h"

namespace platform {

ProcessLauncher::~ProcessLauncher() = default;

} // namespace platform

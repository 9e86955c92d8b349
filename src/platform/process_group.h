#pragma once

#include "platformprocess_export.h"

class QProcess;

namespace platform {

// Child processes that may start children of their own: the child becomes the leader of a
// process group of its own, so that ending it ends whatever it started too, instead of leaving
// that running (and holding whatever it had open).

// Call before the process is started.
PLATFORMPROCESS_EXPORT void start_in_own_group(QProcess& process);

// Kills a process started that way together with its group, and waits for it to end. Call only
// while the process has not been waited for, so the group id still names its group.
PLATFORMPROCESS_EXPORT void kill_with_group(QProcess& process);

} // namespace platform

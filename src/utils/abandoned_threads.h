#pragma once

#include "hostcore_export.h"

// Threads that would not end at shutdown, not even when forced. Such a thread may still run
// while the process exits and use any object or static state, so the process must then end
// without destroying them.
HOSTCORE_EXPORT void note_abandoned_thread();

// Ends the process with exit_code at once, output flushed and no destructor run, when a thread was
// abandoned; returns otherwise.
HOSTCORE_EXPORT void exit_now_if_threads_were_abandoned(int exit_code);

#pragma once

class QCoreApplication;

namespace platform {

// Turns SIGINT, SIGTERM and SIGHUP into the end of the application's event loop, so that a
// terminal's Ctrl+C or the session ending shuts the application down, system tray or not. Nothing
// waits on a question then: unsaved edits are dropped. Call once, from the GUI thread, after the
// application object exists.
void quit_on_termination_signals(QCoreApplication* app);

// Whether such a signal has been taken. One taken in a dialog's loop before the main loop runs
// would be forgotten when the main loop starts, so the entry point asks before it starts it.
bool termination_requested();

} // namespace platform

#pragma once

class QCoreApplication;

namespace platform {

// Turns SIGINT, SIGTERM and SIGHUP into a quit of the application's event loop, so that a
// terminal's Ctrl+C or the session ending shuts the application down as closing its window does.
// Call once, from the GUI thread, after the application object exists.
void quit_on_termination_signals(QCoreApplication* app);

} // namespace platform

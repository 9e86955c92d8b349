#pragma once

#include "platformdesktop_export.h"

#include <QString>

// Xlib's display type, without pulling Xlib's macros into every file that names it.
struct _XDisplay;

namespace platform::x11 {

// Prepares Xlib for use from several threads and installs an error handler that records errors
// on our own connections instead of ending the process. Idempotent.
PLATFORMDESKTOP_EXPORT void init_threads();

// Opens a connection of our own to the X server named by DISPLAY. Throws DesktopError with a
// clear text when there is none (for instance under the offscreen platform).
PLATFORMDESKTOP_EXPORT _XDisplay* open_display();
// Closes a connection opened by open_display; null is fine.
PLATFORMDESKTOP_EXPORT void close_display(_XDisplay* display);

// The last X error recorded on the connection since the previous call (0 when none), after a
// round trip so that every request sent so far has been answered.
PLATFORMDESKTOP_EXPORT int sync_and_take_error(_XDisplay* display);

// Closes the connection when it goes out of scope.
class DisplayHandle {
public:
    DisplayHandle() : m_display(open_display()) {}
    ~DisplayHandle() { close_display(m_display); }
    DisplayHandle(const DisplayHandle&) = delete;
    DisplayHandle& operator=(const DisplayHandle&) = delete;
    _XDisplay* get() const { return m_display; }

private:
    _XDisplay* m_display;
};

} // namespace platform::x11

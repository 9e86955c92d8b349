#include "platform/x11/x11_connection.h"

#include "platform/desktop_error.h"

#include <QHash>
#include <mutex>

#include <X11/Xlib.h>

namespace platform::x11 {

namespace {

// Recursive: closing a connection can report an error on the closing thread itself.
std::recursive_mutex g_errors_mutex;
// Our connections and the last error code seen on each.
QHash<Display*, int> g_errors;
XErrorHandler g_previous_handler = nullptr;

int record_error(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(g_errors_mutex);
        auto it = g_errors.find(display);
        if (it != g_errors.end()) {
            *it = event->error_code;
            return 0;
        }
    }
    // Someone else's connection: keep whatever behaviour it had before us.
    return g_previous_handler ? g_previous_handler(display, event) : 0;
}

} // namespace

void init_threads() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        g_previous_handler = XSetErrorHandler(record_error);
    });
}

_XDisplay* open_display() {
    init_threads();
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        throw DesktopError(QStringLiteral("no X display available (DISPLAY is not set)"));
    Display* display = XOpenDisplay(name.constData());
    if (display == nullptr)
        throw DesktopError(
            QStringLiteral("cannot open the X display '%1'").arg(QString::fromLocal8Bit(name)));
    std::lock_guard lock(g_errors_mutex);
    g_errors.insert(display, 0);
    return display;
}

void close_display(_XDisplay* display) {
    if (display == nullptr)
        return;
    // Held across the close so that a new connection at the same address cannot be forgotten.
    std::lock_guard lock(g_errors_mutex);
    XCloseDisplay(display);
    g_errors.remove(display);
}

int sync_and_take_error(_XDisplay* display) {
    XSync(display, False);
    std::lock_guard lock(g_errors_mutex);
    auto it = g_errors.find(display);
    if (it == g_errors.end())
        return 0;
    const int code = *it;
    *it = 0;
    return code;
}

} // namespace platform::x11

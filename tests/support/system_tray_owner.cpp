#include "support/system_tray_owner.h"

#include <QByteArray>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr long SYSTEM_TRAY_REQUEST_DOCK = 0;

Display* display_of(void* display) {
    return static_cast<Display*>(display);
}

} // namespace

SystemTrayOwner::SystemTrayOwner() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    m_display = display;
    const Window root = DefaultRootWindow(display);
    const Window tray = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray) {
        XDestroyWindow(display, tray);
        return;
    }
    m_tray = tray;
    // Tray clients that started before the tray learn of it from this announcement.
    XClientMessageEvent manager = {};
    manager.type = ClientMessage;
    manager.window = root;
    manager.message_type = XInternAtom(display, "MANAGER", False);
    manager.format = 32;
    manager.data.l[0] = CurrentTime;
    manager.data.l[1] = long(selection);
    manager.data.l[2] = long(tray);
    XSendEvent(display, root, False, StructureNotifyMask, reinterpret_cast<XEvent*>(&manager));
    XSync(display, False);
}

SystemTrayOwner::~SystemTrayOwner() {
    if (!m_display)
        return;
    if (m_tray)
        XDestroyWindow(display_of(m_display), m_tray);
    XCloseDisplay(display_of(m_display));
}

int SystemTrayOwner::dock_requests() {
    if (!m_tray)
        return 0;
    Display* display = display_of(m_display);
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == opcode &&
            event.xclient.data.l[1] == SYSTEM_TRAY_REQUEST_DOCK)
            ++m_dock_requests;
    }
    return m_dock_requests;
}

QList<unsigned long> SystemTrayOwner::windows_of(qint64 pid, const QString& title) const {
    QList<unsigned long> found;
    if (!m_display)
        return found;
    Display* display = display_of(m_display);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return found;
    const auto property = [&](Window window, Atom name, Atom type) {
        QByteArray value;
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actual, &format,
                               &items, &after, &data) == Success &&
            data) {
            value = QByteArray(reinterpret_cast<const char*>(data),
                               int(items * (format == 32 ? sizeof(long) : size_t(format / 8))));
            XFree(data);
        }
        return value;
    };
    for (unsigned int i = 0; i < count; ++i) {
        const QByteArray pid_value = property(children[i], pid_atom, XA_CARDINAL);
        if (pid_value.size() < int(sizeof(long)) ||
            *reinterpret_cast<const long*>(pid_value.constData()) != long(pid))
            continue;
        if (QString::fromUtf8(property(children[i], name_atom, utf8)) == title)
            found.append(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

bool SystemTrayOwner::is_viewable(unsigned long window) const {
    if (!m_display)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_of(m_display), window, &attributes))
        return false;
    return attributes.map_state == IsViewable;
}

void SystemTrayOwner::request_close(unsigned long window) const {
    if (!m_display)
        return;
    Display* display = display_of(m_display);
    XClientMessageEvent close = {};
    close.type = ClientMessage;
    close.window = window;
    close.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.format = 32;
    close.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, reinterpret_cast<XEvent*>(&close));
    XSync(display, False);
}

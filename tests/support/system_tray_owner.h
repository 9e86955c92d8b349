#pragma once

#include <QList>
#include <QString>

// A stand-in system tray on the test's X server: it owns screen 0's tray selection, so that Qt
// reports a system tray to any client of that server, and records the icon windows that ask to
// dock. It embeds nothing. Also small helpers to look at and close another client's window, as a
// window manager would.
class SystemTrayOwner {
public:
    SystemTrayOwner();
    ~SystemTrayOwner();
    SystemTrayOwner(const SystemTrayOwner&) = delete;
    SystemTrayOwner& operator=(const SystemTrayOwner&) = delete;

    bool owns_tray() const { return m_tray != 0; }
    // Dock requests received so far (reads what the server has sent since the last call).
    int dock_requests();

    // The top-level windows of the process with that id that are titled `title`.
    QList<unsigned long> windows_of(qint64 pid, const QString& title) const;
    bool is_viewable(unsigned long window) const;
    // What a window manager's close button sends.
    void request_close(unsigned long window) const;

private:
    void* m_display = nullptr;
    unsigned long m_tray = 0;
    int m_dock_requests = 0;
};

#pragma once

#include "platform/x11/x11_keyboard_hook.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

// Watches the real X server's key events through our own RECORD hook, so tests can see what an
// injector really sent: which keys, in which order, and when.
class KeyEventProbe {
public:
    struct Event {
        bool down;
        platform::HookKey key;
        std::chrono::steady_clock::time_point at;
    };

    KeyEventProbe();
    ~KeyEventProbe();

    void start();
    void stop();
    QList<Event> events() const;
    void clear();
    // Polls (processing Qt events) until at least count events arrived or the time ran out.
    bool wait_for(int count, int timeout_ms = 5000) const;
    // Lets a moment pass so that events still in flight arrive.
    void settle(int ms = 150) const;

    // "+Ctrl_L +c -c -Ctrl_L": named keys by name, plain keys by their lower-case character.
    static QString describe(const QList<Event>& events);

    // The keycodes the server currently holds down (XQueryKeymap).
    static QList<int> keys_held();

private:
    std::unique_ptr<platform::x11::X11KeyboardHook> m_hook;
    mutable QMutex m_mutex;
    QList<Event> m_events;
};

// Runs work on a thread of its own while this thread keeps serving its Qt events, as a desktop
// client in another process would. Rethrows what the work threw.
void run_off_gui_thread(const std::function<void()>& work);

class QWidget;

// Shows the widget at a fixed place, makes its window the active one and gives it the keyboard
// focus, so that injected keys reach it. Fails the running test when the window never becomes
// active.
void show_focused(QWidget& w);

/*
 * Collects key presses and releases from a hook into one time-stamped list that tests can wait on,
 * print and clear. The hook's callbacks append under a mutex and readers take a copy under the
 * same mutex, so a test can look while events still come in. The waiting functions keep serving Qt
 * events, which lets widgets in the test's own process react to injected keys. The list outlives
 * stop; only clear empties it.
 */
#include "support/key_event_probe.h"

#include "platform/x11/x11_connection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>

#include <X11/Xlib.h>

KeyEventProbe::KeyEventProbe() = default;

KeyEventProbe::~KeyEventProbe() {
    stop();
}

void KeyEventProbe::start() {
    m_hook = std::make_unique<platform::x11::X11KeyboardHook>();
    platform::KeyboardHook::Callbacks callbacks;
    auto record = [this](bool down, const platform::HookKey& key) {
        QMutexLocker lock(&m_mutex);
        m_events.append({down, key, std::chrono::steady_clock::now()});
        return true;
    };
    callbacks.on_press = [record](const platform::HookKey& k) { return record(true, k); };
    callbacks.on_release = [record](const platform::HookKey& k) { return record(false, k); };
    m_hook->start(std::move(callbacks));
    // RECORD starts delivering a moment after the context is enabled.
    QThread::msleep(100);
}

void KeyEventProbe::stop() {
    // Nothing to do when never started or already stopped, so the destructor may follow an
    // explicit stop.
    if (!m_hook)
        return;
    m_hook->stop();
    m_hook->wait();
    m_hook.reset();
}

QList<KeyEventProbe::Event> KeyEventProbe::events() const {
    QMutexLocker lock(&m_mutex);
    return m_events;
}

void KeyEventProbe::clear() {
    QMutexLocker lock(&m_mutex);
    m_events.clear();
}

bool KeyEventProbe::wait_for(int count, int timeout_ms) const {
    QDeadlineTimer deadline(timeout_ms);
    while (!deadline.hasExpired()) {
        // Counts everything since the last clear, not since this call.
        if (events().size() >= count)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // Looks once more, for events that came during the last pause.
    return events().size() >= count;
}

void KeyEventProbe::settle(int ms) const {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

QString KeyEventProbe::describe(const QList<Event>& events) {
    QStringList parts;
    for (const Event& e : events) {
        const QString name =
            e.key.named ? platform::named_key_text(*e.key.named) : e.key.character.toLower();
        parts.append((e.down ? QStringLiteral("+") : QStringLiteral("-")) + name);
    }
    return parts.join(QLatin1Char(' '));
}

QList<int> KeyEventProbe::keys_held() {
    QList<int> held;
    platform::x11::DisplayHandle display;
    char keys[32];
    XQueryKeymap(display.get(), keys);
    for (int code = 0; code < 256; ++code) {
        // One bit per keycode, lowest bit first: code 37 is bit 5 of byte 4.
        if (keys[code / 8] & (1 << (code % 8)))
            held.append(code);
    }
    return held;
}

void run_off_gui_thread(const std::function<void()>& work) {
    std::atomic_bool done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving a std::thread would end the process, so it is carried over and
            // rethrown after the join.
            failure = std::current_exception();
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void show_focused(QWidget& w) {
    w.resize(300, 60);
    w.move(20, 20);
    w.show();
    w.activateWindow();
    // On failure QVERIFY returns from this function only; the caller goes on.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.setFocus();
}

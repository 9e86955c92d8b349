#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

// Runs the application's own event loop, as the entry point does, with `work` as its first step,
// and returns the loop's exit code. When `work` returns true the loop is ended right after it,
// with APP_LOOP_STILL_RUNNING, unless it has been told to exit meanwhile (a loop told to exit
// handles no further event); otherwise it runs on until something ends it, or 99 after a
// generous bound. Quitting only works inside this loop: QCoreApplication::quit() does nothing
// without it.
inline constexpr int APP_LOOP_STILL_RUNNING = 7;

inline int run_app_loop(const std::function<bool()>& work, int bound_ms = 30000) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(bound_ms);
    // Timers of this call's own, so that none is left to end a later loop.
    QTimer still_running;
    still_running.setSingleShot(true);
    QObject::connect(&still_running, &QTimer::timeout,
                     [] { QCoreApplication::exit(APP_LOOP_STILL_RUNNING); });
    QTimer::singleShot(0, &still_running, [&] {
        if (work())
            still_running.start(0);
    });
    return QApplication::exec();
}

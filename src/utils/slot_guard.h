#pragma once

#include "utils/errors.h"
#include "utils/logging.h"

#include <QString>
#include <functional>

// Runs the body of a slot, timer callback or connected lambda on the GUI thread so that no
// exception reaches the event loop: an error the body does not handle itself is logged at error
// level as "Unexpected error in <where>: <text>" and then handed to `on_error` (the slot's own
// dialog, where it has one), which is guarded in turn.
//
// Not for worker-thread entries: there a forced termination unwinds the thread, and that unwind
// must never be swallowed by a catch-all.
template <typename Body>
void guard_slot(const Logger& log, const char* where, Body&& body,
                const std::function<void(const QString&)>& on_error = {}) noexcept {
    QString text;
    try {
        body();
        return;
    } catch (const std::exception& e) {
        text = error_text(e);
    } catch (...) {
        text = QStringLiteral("unknown error");
    }
    log.error(QStringLiteral("Unexpected error in ") + QLatin1String(where) + QStringLiteral(": ") +
              text);
    if (!on_error)
        return;
    try {
        on_error(text);
    } catch (const std::exception& e) {
        log.error(QStringLiteral("Could not report the error of ") + QLatin1String(where) +
                  QStringLiteral(": ") + error_text(e));
    } catch (...) {
        log.error(QStringLiteral("Could not report the error of ") + QLatin1String(where));
    }
}

/*
 * Gives controllers translated message boxes and a bounded way to end a worker thread. Ending one
 * escalates from the worker's own stop to quit, then to forced termination, and moves on only when
 * a wait runs out.
 */
#include "controllers/base_controller.h"

#include "utils/abandoned_threads.h"
#include "utils/logging.h"
#include "views/main_window.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <algorithm>

VELMORA_LOGGER(logger, "velmora.controllers.base_controller")

int BaseController::TERMINATE_WAIT_MS = 2000;

BaseController::BaseController(View* view, QObject* parent) : QObject(parent), view(view) {}

BaseController::~BaseController() = default;

QString BaseController::tr_text(const QString& text) const {
    // metaObject() is virtual, so the context is the concrete class's name; a text without a
    // translation comes back as it was passed.
    return QCoreApplication::translate(metaObject()->className(), text.toUtf8().constData());
}

// Unlike the other two message methods, this one lets an exception from the window reach the
// caller.
void BaseController::show_error(const QString& title, const QString& message) {
    const QString t = tr_text(title);
    const QString m = tr_text(message);
    view->show_error_message(t, m);
}

void BaseController::show_info(const QString& title, const QString& message) {
    try {
        const QString t = tr_text(title);
        const QString m = tr_text(message);
        view->show_info_message(t, m);
    } catch (const std::exception&) {
        logger().info(title + QStringLiteral(": ") + message);
    }
}

void BaseController::show_warning(const QString& title, const QString& message) {
    try {
        const QString t = tr_text(title);
        const QString m = tr_text(message);
        view->show_warning_message(t, m);
    } catch (const std::exception&) {
        logger().warning(title + QStringLiteral(": ") + message);
    }
}

void BaseController::cleanup_thread(QPointer<QThread> thread, QPointer<QObject> worker,
                                    int timeout_ms) {
    if (!thread)
        return;
    try {
        if (!thread->isRunning())
            return;
        if (worker) {
            const int index = worker->metaObject()->indexOfMethod("stop()");
            if (index >= 0) {
                try {
                    // The direct call runs stop() on the calling thread; a queued one would wait
                    // for an event loop that a busy worker does not reach.
                    worker->metaObject()->method(index).invoke(worker, Qt::DirectConnection);
                } catch (const std::exception& e) {
                    logger().error(QStringLiteral("Error stopping worker: ") +
                                   QString::fromUtf8(e.what()));
                }
            }
        }
        // The thread object may have been deleted during stop(), which clears the guarded pointer.
        if (!thread)
            return;
        thread->quit();
        // The clamp matters because a deadline of -1 means waiting forever.
        if (thread->wait(QDeadlineTimer(std::max(timeout_ms, 0))))
            return;
        logger().warning(QStringLiteral("Thread did not terminate gracefully. Forcing."));
        thread->terminate();
        if (thread && !thread->wait(QDeadlineTimer(std::max(TERMINATE_WAIT_MS, 0)))) {
            logger().error(QStringLiteral("Thread still running %1 ms after forced termination; "
                                          "leaving it behind.")
                               .arg(TERMINATE_WAIT_MS));
            note_abandoned_thread();
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Unexpected error during thread cleanup: ") +
                       QString::fromUtf8(e.what()));
    }
}

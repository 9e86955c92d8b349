#pragma once

#include "keel_export.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <memory>
#include <utility>

class View;

// Common base of the feature controllers: the main window, a factory that puts a worker on a
// thread of its own, message boxes through the window, and the shutdown of a worker thread.
class KEEL_EXPORT BaseController : public QObject {
    Q_OBJECT
public:
    explicit BaseController(View* view, QObject* parent = nullptr);
    ~BaseController() override;

    // The main window, for the controller's whole life.
    View* const view;

    // A new thread and a worker built from the given arguments and moved onto it. The worker's
    // finished quits the thread and deletes the worker; the thread's finished deletes the thread.
    // Nothing is started and nothing else is connected.
    template <typename Worker, typename... Args>
    std::pair<QThread*, Worker*> _create_worker_thread(Args&&... args) {
        auto thread = std::make_unique<QThread>();
        auto worker = std::make_unique<Worker>(std::forward<Args>(args)...);
        worker->moveToThread(thread.get());
        connect(worker.get(), &Worker::finished, thread.get(), &QThread::quit);
        connect(worker.get(), &Worker::finished, worker.get(), &QObject::deleteLater);
        connect(thread.get(), &QThread::finished, thread.get(), &QObject::deleteLater);
        return {thread.release(), worker.release()};
    }

    // Title and message are translated whole, as passed, in the concrete controller's context.
    void show_error(const QString& title, const QString& message);
    // These two never fail: a window that cannot show the message gets a log line instead.
    void show_info(const QString& title, const QString& message);
    void show_warning(const QString& title, const QString& message);

    // Takes a running thread to its end: the worker's stop() (when it has one, found by name in
    // its meta-object, so workers declare it as a slot or Q_INVOKABLE), quit, a wait of
    // timeout_ms (a negative value counts as 0) and, only when that runs out, forced termination
    // followed by a wait of at most TERMINATE_WAIT_MS. A thread or worker already deleted is
    // passed as a null pointer. Never throws.
    void cleanup_thread(QPointer<QThread> thread, QPointer<QObject> worker = nullptr,
                        int timeout_ms = 2000);

    // Bound on the wait after a forced termination: on Linux a terminated thread may never be
    // reported as ended (it may have cancellation disabled, or be stuck outside any cancellation
    // point), and shutdown must not hang on it. Tests shorten it.
    static int TERMINATE_WAIT_MS;

protected:
    QString tr_text(const QString& text) const;
};

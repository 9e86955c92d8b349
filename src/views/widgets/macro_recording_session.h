#pragma once

#include "hostui_export.h"
#include "models/action.h"

#include <QObject>
#include <QPointer>
#include <functional>

class MacroRecorderWorker;
class QThread;

// One macro recording: a MacroRecorderWorker running on a thread of its own. Steps reach the
// GUI thread as they are recorded; finished follows the last one. Esc (seen by the recorder's
// keyboard hook) or stop() ends the recording.
class HOSTUI_EXPORT MacroRecordingSession : public QObject {
    Q_OBJECT
public:
    using WorkerFactory = std::function<MacroRecorderWorker*()>;

    // The factory makes the worker (a plain MacroRecorderWorker unless a test supplies one).
    explicit MacroRecordingSession(WorkerFactory factory = {}, QObject* parent = nullptr);
    // Ends a recording still running and waits briefly for its thread.
    ~MacroRecordingSession() override;

    void start();
    // Asks the recorder to end; it finishes on its own thread and then emits finished.
    void stop();
    bool is_running() const { return m_running; }

Q_SIGNALS:
    void step_recorded(const Action& step);
    // The recording could not run: no keyboard hook, for instance. finished follows.
    void failed(const QString& message);
    void finished();

private:
    void on_worker_finished();

    WorkerFactory m_factory;
    QPointer<QThread> m_thread;
    QPointer<MacroRecorderWorker> m_worker;
    bool m_running = false;
    bool m_finished_sent = false;
};

#pragma once

#include "models/action.h"
#include "spindle_export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class ActionExecutor;

// Plays the steps of a macro through the action executor, on the thread it was moved to.
// Emits macro_finished at the end of every run (last step, stop, error): the executor's macro
// thread quits on it.
class SPINDLE_EXPORT MacroWorker : public QObject {
    Q_OBJECT
public:
    MacroWorker(ActionExecutor* executor, QList<Action> steps);
    ~MacroWorker() override;

    // From any thread: the run ends after the current step (a pause step ends at once).
    void stop();
    std::shared_ptr<std::atomic_bool> stop_flag() const { return m_stop; }

    // Whether a stop was asked of the macro running on the calling thread (false on any other
    // thread). Lets long steps end early.
    static bool stop_requested_here();

    // A short text for one step, as step_completed carries it.
    static QString describe(const Action& step);

public slots:
    void run();

signals:
    // The number of steps.
    void macro_started(int step_count);
    // The step's number, from 1, and its description.
    void step_completed(int step_number, const QString& description);
    void macro_finished();
    void macro_error(const QString& message);

private:
    ActionExecutor* m_executor;
    QList<Action> m_steps;
    std::shared_ptr<std::atomic_bool> m_stop;
};

#include "workers/macro_worker.h"

#include "services/action_executor.h"
#include "utils/errors.h"
#include "utils/logging.h"

VELMORA_LOGGER(logger, "velmora.workers.macro_worker")

namespace {

// The stop flag of the macro running on this thread, for steps that wait.
thread_local const std::atomic_bool* t_running_stop = nullptr;

struct RunningScope {
    explicit RunningScope(const std::atomic_bool* flag) { t_running_stop = flag; }
    ~RunningScope() { t_running_stop = nullptr; }
};

} // namespace

MacroWorker::MacroWorker(ActionExecutor* executor, QList<Action> steps)
    : QObject(nullptr), m_executor(executor), m_steps(std::move(steps)),
      m_stop(std::make_shared<std::atomic_bool>(false)) {}

MacroWorker::~MacroWorker() = default;

void MacroWorker::stop() {
    m_stop->store(true);
}

bool MacroWorker::stop_requested_here() {
    return t_running_stop != nullptr && t_running_stop->load();
}

QString MacroWorker::describe(const Action& step) {
    const JsonObject& p = step.parameters;
    auto param = [&](const char* key) {
        const JsonValue v = p.value(QLatin1String(key));
        return v.is_string() ? v.to_string() : v.debug_text();
    };
    switch (step.action_type) {
    case ActionType::KEYSTROKE:
        return param("keys");
    case ActionType::WRITE_TEXT:
        return param("text");
    case ActionType::DELAY:
        return (p.contains(QStringLiteral("delay_ms")) ? param("delay_ms")
                                                       : QStringLiteral("100")) +
               QStringLiteral(" ms");
    case ActionType::OPEN_URL:
        return param("url");
    case ActionType::RUN_PROGRAM:
        return param("path");
    case ActionType::SYSTEM_COMMAND:
        return param("command");
    case ActionType::MEDIA_CONTROL:
        return param("control");
    default:
        return enum_name(step.action_type);
    }
}

void MacroWorker::run() {
    // Thread entry: no error may escape, and macro_finished must come whatever happens, since it
    // alone ends the macro's thread. Only std::exception is caught: a forced termination unwinds
    // the thread with an exception of its own, which must travel on (swallowing it aborts the
    // whole process).
    try {
        RunningScope scope(m_stop.get());
        emit macro_started(int(m_steps.size()));
        for (qsizetype i = 0; i < m_steps.size(); ++i) {
            if (m_stop->load()) {
                logger().info(QStringLiteral("Macro stopped before step %1.").arg(i + 1));
                break;
            }
            const Action& step = m_steps.at(i);
            try {
                m_executor->execute(step);
            } catch (const VelmoraError& e) {
                logger().error(
                    QStringLiteral("Macro step %1 failed: %2").arg(i + 1).arg(e.message()));
                emit macro_error(e.message());
                break;
            }
            emit step_completed(int(i + 1), describe(step));
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Macro failed: %1").arg(error_text(e)));
        emit macro_error(error_text(e));
    }
    emit macro_finished();
}

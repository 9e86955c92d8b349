#pragma once

#include "models/action.h"
#include "services/action_executor.h"

#include <QString>
#include <utility>

// Small helpers of the action executor's tests.

inline Action make(ActionType type, JsonObject params = {}) {
    return Action(type, std::move(params));
}

// The text of the ActionExecutionError that execute raises; an empty text when none.
inline QString error_of(ActionExecutor& executor, const Action& action) {
    try {
        executor.execute(action);
    } catch (const ActionExecutionError& e) {
        return e.message();
    }
    return QString();
}

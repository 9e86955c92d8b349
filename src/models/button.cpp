#include "models/button.h"

#include "utils/errors.h"

#include <algorithm>
#include <limits>

bool Button::operator==(const Button& other) const {
    return global_id == other.global_id && name == other.name && icon == other.icon &&
           is_active == other.is_active && actions == other.actions;
}

bool Button::has_content() const {
    if (!name.trimmed().isEmpty() || has_icon())
        return true;
    return std::any_of(actions.cbegin(), actions.cend(),
                       [](const Action& action) { return action.action_type != ActionType::NONE; });
}

JsonObject Button::to_dict() const {
    JsonObject out;
    out.insert(QStringLiteral("global_id"), global_id);
    out.insert(QStringLiteral("name"), name);
    out.insert(QStringLiteral("icon"), icon ? JsonValue(*icon) : JsonValue());
    out.insert(QStringLiteral("is_active"), is_active);
    JsonObject stored_actions;
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        stored_actions.insert(it.key(), it.value().to_dict());
    out.insert(QStringLiteral("actions"), stored_actions);
    return out;
}

Button Button::from_dict(const JsonObject& data) {
    Button button;
    const JsonValue id = data.value(QStringLiteral("global_id"));
    if (!id.is_integer())
        throw ValueError(QStringLiteral("button without a whole-number \"global_id\""));
    // Checked before it becomes an int, which would wrap it onto another button's id.
    if (id.to_integer() < std::numeric_limits<int>::min() ||
        id.to_integer() > std::numeric_limits<int>::max())
        throw ValueError(
            QStringLiteral("button \"global_id\" %1 is out of range").arg(id.to_integer()));
    button.global_id = int(id.to_integer());

    const JsonValue name = data.value(QStringLiteral("name"));
    if (!name.is_null() && !name.is_string())
        throw ValueError(QStringLiteral("button %1: \"name\" is not a text").arg(button.global_id));
    button.name = name.to_string();

    const JsonValue icon = data.value(QStringLiteral("icon"));
    if (icon.is_string())
        button.icon = icon.to_string();
    else if (!icon.is_null())
        throw ValueError(QStringLiteral("button %1: \"icon\" is not a text").arg(button.global_id));

    const JsonValue active = data.value(QStringLiteral("is_active"));
    if (!active.is_null() && !active.is_bool())
        throw ValueError(
            QStringLiteral("button %1: \"is_active\" is not true or false").arg(button.global_id));
    button.is_active = active.to_bool();

    const JsonValue actions = data.value(QStringLiteral("actions"));
    if (!actions.is_null() && !actions.is_object())
        throw ValueError(
            QStringLiteral("button %1: \"actions\" is not an object").arg(button.global_id));
    if (const JsonObject* stored = actions.as_object()) {
        for (const auto& [trigger, value] : *stored) {
            if (!value.is_object())
                throw ValueError(QStringLiteral("button %1: action \"%2\" is not an object")
                                     .arg(button.global_id)
                                     .arg(trigger));
            button.actions.insert(trigger, Action::from_dict(*value.as_object()));
        }
    }
    return button;
}

#pragma once

#include "action_export.h"
#include "utils/enums.h"
#include "utils/json_value.h"

#include <QMetaType>
#include <QString>

// What a button does: an action type and its parameters. A plain value: copies share nothing.
class ACTION_EXPORT Action {
public:
    ActionType action_type = ActionType::NONE;
    JsonObject parameters;

    Action() = default;
    explicit Action(ActionType type, JsonObject params = {})
        : action_type(type), parameters(std::move(params)) {}

    bool operator==(const Action& other) const {
        return action_type == other.action_type && parameters == other.parameters;
    }

    // "Action(action_type=ActionType.KEYSTROKE, parameters={...})"
    QString to_string() const;

    // From the stored form {"action_type": value, "parameters": {...}}. Never fails on content:
    // an absent or unknown type gives NONE; parameters that are not an object give an empty map.
    static Action from_dict(const JsonObject& data);
    JsonObject to_dict() const;

    // From one entry {"type": code, "data": payload} of the Pro device's macro table. Throws
    // TypeError only for a "KEYS" list holding a truthy item that is not a text.
    static Action from_json_dict(const JsonObject& data);
};

Q_DECLARE_METATYPE(Action)

// Conversions used when decoding the device's macro table, exported for the table's other users.
namespace action_conversions {
// Text form: a text unchanged; null as "None"; booleans as "True"/"False"; integers in decimal;
// other values in a compact JSON form.
ACTION_EXPORT QString text_form(const JsonValue& value);
// The text form, or the empty text when the value is not truthy.
ACTION_EXPORT QString text_form_empty_when_falsy(const JsonValue& value);
// Integer of a value; std::nullopt on a conversion failure.
ACTION_EXPORT std::optional<qint64> integer_of(const JsonValue& value);
// The member of E whose value equals the text form of the value.
template <typename E> std::optional<EnumMember> member_lookup(const JsonValue& value) {
    if (value.is_string()) {
        if (auto m = enum_from_value<E>(value.to_string()))
            return to_enum_member(*m);
        return std::nullopt;
    }
    return std::nullopt;
}
} // namespace action_conversions

#include "models/action.h"

#include "utils/errors.h"
#include "utils/json_document.h"

#include <QRegularExpression>
#include <cmath>

namespace action_conversions {

QString text_form(const JsonValue& value) {
    switch (value.type()) {
    case JsonValue::Type::Null:
        return QStringLiteral("None");
    case JsonValue::Type::Bool:
        return value.to_bool() ? QStringLiteral("True") : QStringLiteral("False");
    case JsonValue::Type::Integer:
        return QString::number(value.to_integer());
    case JsonValue::Type::String:
        return value.to_string();
    case JsonValue::Type::Enum:
        return value.as_enum()->value;
    default:
        return value.debug_text();
    }
}

QString text_form_empty_when_falsy(const JsonValue& value) {
    return value.is_truthy() ? text_form(value) : QString();
}

std::optional<qint64> integer_of(const JsonValue& value) {
    switch (value.type()) {
    case JsonValue::Type::Integer:
        return value.to_integer();
    case JsonValue::Type::Double: {
        // Compared before the cast, which is undefined for a value no 64-bit integer holds;
        // 2^63 itself is out, -2^63 is in.
        const double whole = std::trunc(value.to_double());
        constexpr double limit = 9223372036854775808.0;
        if (!(whole >= -limit && whole < limit))
            return std::nullopt;
        return qint64(whole);
    }
    case JsonValue::Type::Bool:
        return value.to_bool() ? 1 : 0;
    case JsonValue::Type::String: {
        // A whole decimal number with an optional sign and surrounding blanks.
        static const QRegularExpression whole(QStringLiteral("\\A\\s*([+-]?[0-9]+)\\s*\\z"));
        const auto match = whole.match(value.to_string());
        if (!match.hasMatch())
            return std::nullopt;
        bool ok = false;
        const qint64 parsed = match.captured(1).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return parsed;
    }
    default:
        return std::nullopt;
    }
}

} // namespace action_conversions

using namespace action_conversions;

QString Action::to_string() const {
    return QStringLiteral("Action(action_type=ActionType.%1, parameters=%2)")
        .arg(enum_name(action_type), JsonValue(parameters).debug_text());
}

Action Action::from_dict(const JsonObject& data) {
    const JsonValue raw_type = data.contains(QStringLiteral("action_type"))
                                   ? data.value(QStringLiteral("action_type"))
                                   : JsonValue(QStringLiteral("NONE"));
    ActionType type = ActionType::NONE;
    if (raw_type.is_string()) {
        if (auto found = enum_from_value<ActionType>(raw_type.to_string()))
            type = *found;
    }
    // A stored "parameters" that is not an object has no place in a typed record: it becomes an
    // empty map.
    return Action(type, data.value(QStringLiteral("parameters")).to_object());
}

JsonObject Action::to_dict() const {
    JsonObject out;
    out.insert(QStringLiteral("action_type"), enum_value(action_type));
    out.insert(QStringLiteral("parameters"), parameters);
    return out;
}

Action Action::from_json_dict(const JsonObject& data) {
    const JsonValue raw_type = data.contains(QStringLiteral("type"))
                                   ? data.value(QStringLiteral("type"))
                                   : JsonValue(QStringLiteral("NONE"));
    const JsonValue raw_data = data.value(QStringLiteral("data"));

    ActionType type = ActionType::NONE;
    JsonObject params;
    const QString code = raw_type.is_string() ? raw_type.to_string() : QString();
    if (!raw_type.is_string()) {
        // A type code that is not a text names no code.
    } else if (code == QLatin1String("KEYS")) {
        type = ActionType::KEYSTROKE;
        if (const JsonArray* list = raw_data.as_array()) {
            QStringList keys;
            for (const JsonValue& item : *list) {
                if (!item.is_truthy())
                    continue;
                if (!item.is_string())
                    throw TypeError(QStringLiteral("sequence item: expected str instance, %1 found")
                                        .arg(item.debug_text()));
                keys.append(item.to_string());
            }
            params.insert(QStringLiteral("keys"), keys.join(QLatin1Char('+')));
        } else {
            params.insert(QStringLiteral("keys"), text_form_empty_when_falsy(raw_data));
        }
    } else if (code == QLatin1String("TEXT")) {
        type = ActionType::WRITE_TEXT;
        params.insert(QStringLiteral("text"), text_form_empty_when_falsy(raw_data));
    } else if (code == QLatin1String("CC")) {
        if (auto m = member_lookup<MediaControl_HID>(text_form(raw_data))) {
            type = ActionType::MEDIA_CONTROL;
            params.insert(QStringLiteral("control"), *m);
        }
    } else if (code == QLatin1String("LAYER")) {
        if (const JsonObject* object = raw_data.as_object()) {
            type = ActionType::LAYER;
            const JsonValue action = object->contains(QStringLiteral("action"))
                                         ? object->value(QStringLiteral("action"))
                                         : JsonValue(QStringLiteral("TO"));
            // The action value is looked up as it is, not as its text form.
            if (auto m = member_lookup<LayerActionType>(action)) {
                params.insert(QStringLiteral("layer_action"), *m);
                const JsonValue target = object->contains(QStringLiteral("target"))
                                             ? object->value(QStringLiteral("target"))
                                             : JsonValue(0);
                if (auto t = integer_of(target))
                    params.insert(QStringLiteral("layer_target"), *t);
                else
                    type = ActionType::NONE;
            } else {
                type = ActionType::NONE;
            }
        } else {
            type = ActionType::LAYER;
            params.insert(QStringLiteral("layer_target"), integer_of(raw_data).value_or(0));
        }
    } else if (code == QLatin1String("MOUSE_CLICK")) {
        if (auto m = member_lookup<MouseButton>(text_form(raw_data))) {
            type = ActionType::MOUSE_CLICK;
            params.insert(QStringLiteral("button"), *m);
        }
    } else if (code == QLatin1String("MOUSE_MOVE")) {
        const JsonArray* list = raw_data.as_array();
        if (list && list->size() == 3) {
            type = ActionType::MOUSE_MOVE;
            const QString keys[] = {QStringLiteral("x"), QStringLiteral("y"),
                                    QStringLiteral("wheel")};
            for (int i = 0; i < 3; ++i) {
                const auto v = integer_of(list->at(i));
                if (!v) {
                    type = ActionType::NONE;
                    break;
                }
                params.insert(keys[i], *v);
            }
        }
    } else if (code == QLatin1String("QUANTUM")) {
        if (auto m = member_lookup<QuantumKey>(text_form(raw_data))) {
            type = ActionType::QUANTUM;
            params.insert(QStringLiteral("quantum_key"), *m);
        }
    }
    return Action(type, params);
}

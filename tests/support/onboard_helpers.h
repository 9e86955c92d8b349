/*
 * Builds actions for tests from short JSON texts, replacing "@Enum.NAME" strings with enumeration
 * members before the parameters reach the action.
 */
#pragma once

#include "models/action.h"
#include "utils/json_document.h"

#include <QString>
#include <QStringList>

// Parameters written as JSON for the on-board table's tests; a text "@Enum.NAME" stands for that
// member of a device-token enumeration.
inline JsonValue with_members(const JsonValue& v) {
    // "@MouseButton.X" splits into "MouseButton" and "X". The dot is required and the name must
    // exist in the enumeration, as both are used unchecked. An enumeration not listed here leaves
    // the text as it is.
    if (v.is_string() && v.to_string().startsWith('@')) {
        const QStringList parts = v.to_string().mid(1).split('.');
        const QString& e = parts[0];
        const QString& n = parts[1];
        if (e == "MediaControl_HID")
            return to_enum_member(*enum_from_name<MediaControl_HID>(n));
        if (e == "LayerActionType")
            return to_enum_member(*enum_from_name<LayerActionType>(n));
        if (e == "MouseButton")
            return to_enum_member(*enum_from_name<MouseButton>(n));
        if (e == "QuantumKey")
            return to_enum_member(*enum_from_name<QuantumKey>(n));
    }
    // Nested objects are converted at every depth; other values, arrays included, are returned
    // unchanged.
    if (const JsonObject* o = v.as_object()) {
        JsonObject out;
        for (const auto& [k, item] : *o)
            out.insert(k, with_members(item));
        return out;
    }
    return v;
}

inline Action action_of(ActionType type, const char* params_json = "{}") {
    return Action(type, with_members(json_parse(params_json)).to_object());
}

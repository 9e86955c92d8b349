#include "services/protocol_translator.h"

#include "utils/constants.h"
#include "utils/errors.h"
#include "utils/json_document.h"
#include "utils/logging.h"

#include <QStringList>

VELMORA_LOGGER(logger, "velmora.services.protocol_translator")

using action_conversions::text_form;

namespace {

bool is_empty_value(const JsonValue& value) {
    // Absent keys read as null; an enumeration member is never empty.
    return !value.is_truthy();
}

// A member gives its value, the device's token; any other value stays as it is.
JsonValue device_token(const JsonValue& value) {
    if (const EnumMember* member = value.as_enum())
        return member->value;
    return value;
}

// CC, MOUSE_CLICK and QUANTUM: a member (whatever its value) or a non-empty plain value.
ProtocolTranslator::Encoded token_entry(const JsonObject& params, const QString& key,
                                        const QString& type_word) {
    const JsonValue value = params.value(key);
    if (value.is_enum())
        return std::pair{type_word, text_form(device_token(value))};
    if (is_empty_value(value))
        return std::nullopt;
    return std::pair{type_word, text_form(value)};
}

JsonValue value_or(const JsonObject& params, const QString& key, const JsonValue& fallback) {
    return params.contains(key) ? params.value(key) : fallback;
}

QString key_token(const QString& piece) {
    const QString lower = piece.toLower();
    const auto& map = HID_KEY_MAP();
    if (const auto it = map.constFind(lower); it != map.constEnd())
        return it.value();
    // One character, counted as a code point, goes out as its capital.
    if (lower.toUcs4().size() == 1)
        return lower.toUpper();
    return piece.toUpper();
}

} // namespace

std::optional<QString>
ProtocolTranslator::translate_action_to_set_macro(int layer_idx, int btn_idx,
                                                  const Action& action) const {
    const QString position =
        QString::number(layer_idx) + QLatin1Char(':') + QString::number(btn_idx);
    const QString clear_line = QStringLiteral("DEL_MACRO:") + position;
    if (action.action_type == ActionType::NONE)
        return clear_line;

    QString type_word = QStringLiteral("NONE");
    QString data;
    Encoded encoded;
    switch (action.action_type) {
    case ActionType::KEYSTROKE:
        encoded = _translate_keystroke(action.parameters);
        if (!encoded)
            return std::nullopt;
        break;
    case ActionType::WRITE_TEXT:
        encoded = _translate_write_text(action.parameters);
        break;
    case ActionType::MEDIA_CONTROL:
        encoded = _translate_media_control(action.parameters);
        break;
    case ActionType::LAYER:
        encoded = _translate_layer(action.parameters);
        break;
    case ActionType::MOUSE_CLICK:
        encoded = _translate_mouse_click(action.parameters);
        break;
    case ActionType::MOUSE_MOVE:
        encoded = _translate_mouse_move(action.parameters);
        break;
    case ActionType::QUANTUM:
        encoded = _translate_quantum(action.parameters);
        break;
    default:
        return clear_line;
    }
    if (encoded) {
        type_word = encoded->first;
        data = encoded->second;
    }

    QString line = QStringLiteral("SET_MACRO:") + position + QLatin1Char(':') + type_word +
                   QLatin1Char(':') + data;
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) {
        // A break would end the line early and the rest would reach the device as a command
        // of its own.
        line.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        logger().warning(QStringLiteral("Salto de línea sustituido por un espacio en la macro de "
                                        "la capa %1, botón %2.")
                             .arg(layer_idx)
                             .arg(btn_idx));
    }
    return line;
}

ProtocolTranslator::Encoded ProtocolTranslator::_translate_keystroke(const JsonObject& params) {
    const JsonValue keys = value_or(params, QStringLiteral("keys"), QString());
    if (is_empty_value(keys))
        return std::nullopt;
    if (!keys.is_string())
        throw TypeError(QStringLiteral("\"keys\" must be a text, not %1").arg(keys.debug_text()));
    QStringList tokens;
    for (const QString& piece : keys.to_string().split(QLatin1Char('+'), Qt::KeepEmptyParts))
        tokens.append(key_token(piece));
    return std::pair{QStringLiteral("KEYS"), tokens.join(QLatin1Char(','))};
}

ProtocolTranslator::Encoded ProtocolTranslator::_translate_write_text(const JsonObject& params) {
    const JsonValue text = value_or(params, QStringLiteral("text"), QString());
    if (is_empty_value(text))
        return std::nullopt;
    return std::pair{QStringLiteral("TEXT"), text_form(text)};
}

ProtocolTranslator::Encoded ProtocolTranslator::_translate_media_control(const JsonObject& params) {
    return token_entry(params, QStringLiteral("control"), QStringLiteral("CC"));
}

ProtocolTranslator::Encoded ProtocolTranslator::_translate_layer(const JsonObject& params) {
    const JsonValue action =
        device_token(value_or(params, QStringLiteral("layer_action"), QStringLiteral("TO")));
    const JsonValue target = value_or(params, QStringLiteral("layer_target"), 0);
    JsonObject object;
    object.insert(QStringLiteral("action"), text_form(action));
    object.insert(QStringLiteral("target"), target);
    return std::pair{QStringLiteral("LAYER"), QString::fromUtf8(json_dump_compact(object))};
}

ProtocolTranslator::Encoded ProtocolTranslator::_translate_mouse_click(const JsonObject& params) {
    return token_entry(params, QStringLiteral("button"), QStringLiteral("MOUSE_CLICK"));
}

ProtocolTranslator::Encoded ProtocolTranslator::_translate_mouse_move(const JsonObject& params) {
    QStringList parts;
    for (const char* key : {"x", "y", "wheel"})
        parts.append(text_form(value_or(params, QString::fromLatin1(key), 0)));
    return std::pair{QStringLiteral("MOUSE_MOVE"), parts.join(QLatin1Char(','))};
}

ProtocolTranslator::Encoded ProtocolTranslator::_translate_quantum(const JsonObject& params) {
    return token_entry(params, QStringLiteral("quantum_key"), QStringLiteral("QUANTUM"));
}

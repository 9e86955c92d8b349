#include "services/onboard_config_parser.h"

#include "utils/constants.h"
#include "utils/errors.h"
#include "utils/json_document.h"
#include "utils/logging.h"

#include <algorithm>
#include <limits>

VELMORA_LOGGER(logger, "velmora.services.onboard_config_parser")

namespace {

QString kind_of(const JsonValue& value) {
    switch (value.type()) {
    case JsonValue::Type::Null:
        return QStringLiteral("null");
    case JsonValue::Type::Bool:
        return QStringLiteral("boolean");
    case JsonValue::Type::Integer:
    case JsonValue::Type::Double:
        return QStringLiteral("number");
    case JsonValue::Type::String:
        return QStringLiteral("string");
    case JsonValue::Type::Array:
        return QStringLiteral("array");
    case JsonValue::Type::Object:
        return QStringLiteral("object");
    case JsonValue::Type::Enum:
        return QStringLiteral("enumeration member");
    }
    return QStringLiteral("unknown");
}

// Decimal digits with an optional sign, blanks around them allowed.
std::optional<qint64> integer_key(const QString& key) {
    return action_conversions::integer_of(JsonValue(key));
}

// Why an entry that decoded without failing still says nothing the host understands: it names
// a type other than NONE, yet came out as NONE (an unknown type word, token or payload).
std::optional<QString> unreadable_reason(const JsonObject& entry, const Action& action) {
    if (action.action_type != ActionType::NONE || !entry.contains(QStringLiteral("type")))
        return std::nullopt;
    const JsonValue type = entry.value(QStringLiteral("type"));
    if (type.is_string() && type.to_string() == QLatin1String("NONE"))
        return std::nullopt;
    return QStringLiteral("type %1 with data %2 is not understood")
        .arg(type.debug_text(), entry.value(QStringLiteral("data")).debug_text());
}

} // namespace

std::optional<OnboardConfig> OnboardConfigParser::parse(const QString& json_string) const {
    try {
        const JsonValue document = json_parse(json_string.toUtf8());
        const JsonObject* layers = document.as_object();
        if (!layers)
            throw ValueError(QStringLiteral("expected an object at the top level, found ") +
                             kind_of(document));
        OnboardConfig config;
        for (const auto& [key, value] : *layers) {
            const std::optional<int> layer = _parse_layer_key(key);
            if (!layer) {
                logger().warning(QStringLiteral("Clave de capa inválida: ") + key +
                                 QStringLiteral(". Ignorando."));
                continue;
            }
            JsonArray entries = _ensure_button_count(_normalize_actions_to_list(value), *layer);
            QList<UnreadableEntry> unreadable;
            OnboardLayer buttons = _parse_actions_list(entries, *layer, &unreadable);
            // A layer number met again replaces the earlier buttons, marks included.
            config.unreadable.removeIf([&](const UnreadableEntry& e) { return e.layer == *layer; });
            config.unreadable.append(unreadable);
            config.not_read.removeIf([&](const NotReadEntry& e) { return e.layer == *layer; });
            if (const std::optional<QString> reason = _not_read_reason(value)) {
                for (const int button : buttons.keys())
                    config.not_read.append({*layer, button, *reason});
            }
            config.insert(*layer, std::move(buttons));
        }
        // A layer met again keeps its first place in the table; its marks follow it there, so
        // the marks stand in the table's order whatever the document's.
        const QList<int> order = config.keys();
        const auto in_table_order = [&order](const auto& a, const auto& b) {
            return order.indexOf(a.layer) < order.indexOf(b.layer);
        };
        std::stable_sort(config.unreadable.begin(), config.unreadable.end(), in_table_order);
        std::stable_sort(config.not_read.begin(), config.not_read.end(), in_table_order);
        return config;
    } catch (const std::exception& e) {
        logger().error(
            QStringLiteral("Error fatal al parsear el JSON de configuración del dispositivo: ") +
            error_text(e));
        logger().error(QStringLiteral("JSON problemático: ") + json_string);
        return std::nullopt;
    }
}

std::optional<int> OnboardConfigParser::_parse_layer_key(const QString& layer_key) {
    const std::optional<qint64> number = integer_key(layer_key);
    if (!number || *number < std::numeric_limits<int>::min() ||
        *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*number);
}

JsonArray OnboardConfigParser::_normalize_actions_to_list(const JsonValue& actions_value) {
    if (const JsonArray* list = actions_value.as_array())
        return *list;
    const JsonObject* object = actions_value.as_object();
    if (!object) {
        logger().warning(QStringLiteral("Formato de acciones desconocido: ") +
                         kind_of(actions_value));
        return {};
    }
    struct Numbered {
        qint64 number;
        QString key;
        JsonValue entry;
    };
    QList<Numbered> numbered;
    for (const auto& [key, entry] : *object) {
        if (const std::optional<qint64> number = integer_key(key))
            numbered.append({*number, key, entry});
    }
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const Numbered& a, const Numbered& b) { return a.number < b.number; });
    JsonArray out;
    for (qsizetype i = 0; i < numbered.size(); ++i) {
        // Two spellings of one number ("0" and "00") leave no telling which entry the device
        // means.
        if (i > 0 && numbered[i].number == numbered[i - 1].number)
            throw ValueError(QStringLiteral("the keys '%1' and '%2' name the same button")
                                 .arg(numbered[i - 1].key, numbered[i].key));
        out.append(numbered[i].entry);
    }
    return out;
}

std::optional<QString> OnboardConfigParser::_not_read_reason(const JsonValue& actions_value) {
    if (actions_value.as_array())
        return std::nullopt;
    const JsonObject* object = actions_value.as_object();
    if (!object)
        return QStringLiteral("the layer came as %1, not as a list of buttons")
            .arg(kind_of(actions_value));
    // Buttons keyed 0, 1, 2 ... in the document's order are where the device has them; any
    // other keys are closed up into that order, so the places shown are not the device's.
    qint64 expected = 0;
    for (const auto& [key, entry] : *object) {
        const std::optional<qint64> number = integer_key(key);
        if (!number || *number != expected)
            return QStringLiteral("the layer's buttons are not keyed 0, 1, 2 and so on in order");
        ++expected;
    }
    return std::nullopt;
}

JsonArray OnboardConfigParser::_ensure_button_count(JsonArray actions_list, int layer_idx) {
    const int n = EXPECTED_BUTTONS_PER_LAYER;
    if (actions_list.size() > n) {
        logger().warning(
            QStringLiteral("Capa %1 tiene más de %2 acciones. Truncando.").arg(layer_idx).arg(n));
        actions_list.resize(n);
    }
    while (actions_list.size() < n)
        actions_list.append(JsonValue());
    return actions_list;
}

OnboardLayer OnboardConfigParser::_parse_actions_list(const JsonArray& actions_list, int layer_idx,
                                                      QList<UnreadableEntry>* unreadable) {
    OnboardLayer buttons;
    for (qsizetype i = 0; i < actions_list.size(); ++i) {
        const int button = int(i);
        const JsonValue& entry = actions_list[i];
        if (entry.is_null()) {
            buttons.insert(button, Action(ActionType::NONE));
            continue;
        }
        std::optional<QString> reason;
        Action action(ActionType::NONE);
        try {
            const JsonObject* object = entry.as_object();
            if (!object)
                throw TypeError(QStringLiteral("expected an object, found ") + kind_of(entry));
            action = Action::from_json_dict(*object);
            reason = unreadable_reason(*object, action);
        } catch (const std::exception& e) {
            reason = error_text(e);
            logger().error(QStringLiteral("Error parseando acción en capa %1, botón %2: ")
                               .arg(layer_idx)
                               .arg(button) +
                           *reason);
            action = Action(ActionType::NONE);
        }
        if (reason && unreadable)
            unreadable->append(
                {layer_idx, button, QString::fromUtf8(json_dump_compact(entry)), *reason});
        buttons.insert(button, std::move(action));
    }
    return buttons;
}

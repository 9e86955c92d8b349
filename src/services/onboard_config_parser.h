#pragma once

#include "almanac_export.h"
#include "models/onboard_table.h"
#include "utils/json_value.h"

#include <QString>
#include <optional>

// Reads the Pro device's on-board macro table, the JSON text between the reply markers, into
// layers of exactly EXPECTED_BUTTONS_PER_LAYER buttons, in the document's order. Never fails
// towards its caller: a bad layer or entry spoils only itself (and is logged), and only a text
// that cannot be read as a table at all gives none. Stateless; safe from any thread.
//
// Entries it cannot read stand as NONE actions and are listed in the table's `unreadable`, so
// that a write-back does not clear what the device holds there; the entries of a layer whose
// buttons it cannot place as the device has them are listed in `not_read` for the same reason.
class ALMANAC_EXPORT OnboardConfigParser {
public:
    std::optional<OnboardConfig> parse(const QString& json_string) const;

    static std::optional<int> _parse_layer_key(const QString& layer_key);
    // Throws ValueError when two keys of a layer object name the same button.
    static JsonArray _normalize_actions_to_list(const JsonValue& actions_value);
    // Why a layer's entries cannot be taken as the device's buttons at the places they are
    // shown; none when the layer is a list, or an object keyed 0 to n-1 in order.
    static std::optional<QString> _not_read_reason(const JsonValue& actions_value);
    static JsonArray _ensure_button_count(JsonArray actions_list, int layer_idx);
    // Decodes the entries; those it cannot read are added to `unreadable`.
    static OnboardLayer _parse_actions_list(const JsonArray& actions_list, int layer_idx,
                                            QList<UnreadableEntry>* unreadable = nullptr);
};

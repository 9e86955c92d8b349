#pragma once

#include "macrowire_export.h"
#include "models/action.h"

#include <QString>
#include <optional>
#include <utility>

// Turns one entry of the Pro device's on-board table into the command line that stores or clears
// that button's macro on the device: "SET_MACRO:<layer>:<button>:<type>:<data>" or
// "DEL_MACRO:<layer>:<button>", without the line end. Stateless; safe from any thread.
//
// Nothing in a line is escaped, and the device ends a line at "\n", so a carriage return or line
// feed inside the data is sent as a blank (with a warning) rather than as a second command.
// Malformed parameters (a "keys" value that is not a text, a layer target with no JSON form)
// raise towards the caller.
class MACROWIRE_EXPORT ProtocolTranslator {
public:
    using Encoded = std::optional<std::pair<QString, QString>>; // type word and data

    // The command line, or none when the entry yields no command (a key combination left empty).
    std::optional<QString> translate_action_to_set_macro(int layer_idx, int btn_idx,
                                                         const Action& action) const;

    static Encoded _translate_keystroke(const JsonObject& params);
    static Encoded _translate_write_text(const JsonObject& params);
    static Encoded _translate_media_control(const JsonObject& params);
    static Encoded _translate_layer(const JsonObject& params);
    static Encoded _translate_mouse_click(const JsonObject& params);
    static Encoded _translate_mouse_move(const JsonObject& params);
    static Encoded _translate_quantum(const JsonObject& params);
};

#include "utils/enums.h"

#define VELMORA_DEFINE_ENUM_TRAITS(E, ...)                                                         \
    QString EnumTraits<E>::enumeration() {                                                         \
        return QStringLiteral(#E);                                                                 \
    }                                                                                              \
    const QList<EnumEntry>& EnumTraits<E>::entries() {                                             \
        static const QList<EnumEntry> table = {__VA_ARGS__};                                       \
        return table;                                                                              \
    }

VELMORA_DEFINE_ENUM_TRAITS(ActionType, {0, "NONE", "none"}, {1, "KEYSTROKE", "keystroke"},
                           {2, "WRITE_TEXT", "write_text"}, {3, "MEDIA_CONTROL", "media_control"},
                           {4, "OPEN_URL", "open_url"}, {5, "RUN_PROGRAM", "run_program"},
                           {6, "SYSTEM_COMMAND", "system_command"}, {7, "SCREENSHOT", "screenshot"},
                           {8, "DELAY", "delay"}, {9, "MACRO", "macro"}, {10, "LAYER", "layer"},
                           {11, "MOUSE_CLICK", "mouse_click"}, {12, "MOUSE_MOVE", "mouse_move"},
                           {13, "QUANTUM", "quantum"})

VELMORA_DEFINE_ENUM_TRAITS(MediaControl, {0, "PLAY_PAUSE", "play_pause"},
                           {1, "NEXT_TRACK", "next_track"}, {2, "PREVIOUS_TRACK", "previous_track"},
                           {3, "VOLUME_UP", "volume_up"}, {4, "VOLUME_DOWN", "volume_down"},
                           {5, "MUTE", "mute"})

VELMORA_DEFINE_ENUM_TRAITS(MediaControl_HID, {0, "PLAY_PAUSE", "MEDIA_PLAY_PAUSE"},
                           {1, "NEXT_TRACK", "MEDIA_NEXT"}, {2, "PREVIOUS_TRACK", "MEDIA_PREV"},
                           {3, "VOLUME_UP", "MEDIA_VOL_UP"}, {4, "VOLUME_DOWN", "MEDIA_VOL_DOWN"},
                           {5, "MUTE", "MEDIA_MUTE"}, {6, "STOP", "MEDIA_STOP"})

VELMORA_DEFINE_ENUM_TRAITS(LayerActionType, {0, "TO", "TO"}, {1, "MO", "MO"}, {2, "TG", "TG"},
                           {3, "OSL", "OSL"})

VELMORA_DEFINE_ENUM_TRAITS(MouseButton, {0, "LEFT", "MOUSE_LEFT"}, {1, "RIGHT", "MOUSE_RIGHT"},
                           {2, "MIDDLE", "MOUSE_MIDDLE"}, {3, "BACK", "MOUSE_BACK"},
                           {4, "FORWARD", "MOUSE_FORWARD"})

VELMORA_DEFINE_ENUM_TRAITS(QuantumKey, {0, "BOOTLOADER", "QK_BOOT"}, {1, "REBOOT", "QK_REBOOT"},
                           {2, "CLEAR_EEPROM", "QK_CLEAR_EEPROM"},
                           {3, "DEBUG_TOGGLE", "QK_DEBUG_TOGGLE"})

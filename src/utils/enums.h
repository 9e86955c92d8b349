#pragma once

#include "hostcore_export.h"
#include "utils/json_value.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// Enumerations of the host. Each member has a name (its C++ name) and a value (the text stored in
// profile documents, or the device's token text for the device-token enumerations). EnumTraits<E>
// lists the members in declaration order; the free functions below convert in both directions.

enum class ActionType {
    NONE,
    KEYSTROKE,
    WRITE_TEXT,
    MEDIA_CONTROL,
    OPEN_URL,
    RUN_PROGRAM,
    SYSTEM_COMMAND,
    SCREENSHOT,
    DELAY,
    MACRO,
    LAYER,
    MOUSE_CLICK,
    MOUSE_MOVE,
    QUANTUM,
};

enum class MediaControl { PLAY_PAUSE, NEXT_TRACK, PREVIOUS_TRACK, VOLUME_UP, VOLUME_DOWN, MUTE };

// Device-token enumerations: each value is a token of the Pro device's macro table.
enum class MediaControl_HID {
    PLAY_PAUSE,
    NEXT_TRACK,
    PREVIOUS_TRACK,
    VOLUME_UP,
    VOLUME_DOWN,
    MUTE,
    STOP,
};
enum class LayerActionType { TO, MO, TG, OSL };
enum class MouseButton { LEFT, RIGHT, MIDDLE, BACK, FORWARD };
enum class QuantumKey { BOOTLOADER, REBOOT, CLEAR_EEPROM, DEBUG_TOGGLE };

struct EnumEntry {
    int ordinal;
    QString name;
    QString value;
};

template <typename E> struct EnumTraits;

#define VELMORA_DECLARE_ENUM_TRAITS(E)                                                             \
    template <> struct HOSTCORE_EXPORT EnumTraits<E> {                                             \
        static QString enumeration();                                                              \
        static const QList<EnumEntry>& entries();                                                  \
    };

VELMORA_DECLARE_ENUM_TRAITS(ActionType)
VELMORA_DECLARE_ENUM_TRAITS(MediaControl)
VELMORA_DECLARE_ENUM_TRAITS(MediaControl_HID)
VELMORA_DECLARE_ENUM_TRAITS(LayerActionType)
VELMORA_DECLARE_ENUM_TRAITS(MouseButton)
VELMORA_DECLARE_ENUM_TRAITS(QuantumKey)

#undef VELMORA_DECLARE_ENUM_TRAITS

template <typename E> QString enum_name(E member) {
    return EnumTraits<E>::entries().at(int(member)).name;
}

template <typename E> QString enum_value(E member) {
    return EnumTraits<E>::entries().at(int(member)).value;
}

// The member whose value equals the text exactly; none when no member has it.
template <typename E> std::optional<E> enum_from_value(const QString& value) {
    for (const EnumEntry& e : EnumTraits<E>::entries()) {
        if (e.value == value)
            return E(e.ordinal);
    }
    return std::nullopt;
}

template <typename E> std::optional<E> enum_from_name(const QString& name) {
    for (const EnumEntry& e : EnumTraits<E>::entries()) {
        if (e.name == name)
            return E(e.ordinal);
    }
    return std::nullopt;
}

// The member as a JSON-like value (it never equals a plain text).
template <typename E> EnumMember to_enum_member(E member) {
    const EnumEntry& e = EnumTraits<E>::entries().at(int(member));
    return EnumMember{EnumTraits<E>::enumeration(), e.name, e.value};
}

template <typename E> std::optional<E> enum_from_member(const EnumMember& member) {
    if (member.enumeration != EnumTraits<E>::enumeration())
        return std::nullopt;
    return enum_from_name<E>(member.name);
}

template <typename E> QList<E> enum_members() {
    QList<E> out;
    for (const EnumEntry& e : EnumTraits<E>::entries())
        out.append(E(e.ordinal));
    return out;
}

Q_DECLARE_METATYPE(ActionType)
Q_DECLARE_METATYPE(MediaControl)

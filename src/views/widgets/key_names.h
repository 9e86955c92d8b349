#pragma once

#include "hostui_export.h"

#include <QString>
#include <QStringList>

// The key names that a key combination may use: the action executor's named keys (matched
// without regard to case) and any single character. The editor and the virtual keyboard write
// combinations only from these.
class HOSTUI_EXPORT KeyNames {
public:
    // Ctrl, Shift, Alt, Cmd: in the order a combination lists them.
    static const QStringList& modifiers();
    // Every named key, in the executor's spelling ("PageUp", "F12", "VolUp", ...).
    static const QStringList& named_keys();
    // Other spellings the executor accepts: the macro recorder's name for Print Screen.
    static const QStringList& aliases();

    static bool is_modifier(const QString& name);
    // A named key (any case) or one character other than "+".
    static bool is_known(const QString& name);
    // The spelling used here: named keys as listed, single letters upper case, anything else
    // trimmed but unchanged.
    static QString canonical(const QString& name);

    // The names of a combination text: split at "+", trimmed, empty pieces left out.
    static QStringList split(const QString& combination);
    // Empty when the text is a usable combination, else a message saying what is wrong.
    static QString combination_error(const QString& combination);
};

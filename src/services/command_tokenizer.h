#pragma once

#include "spindle_export.h"

#include <QString>
#include <QStringList>

// Splits a command line into words by POSIX shell rules, so that a command can be run without a
// shell: white space separates words; inside single quotes every character is literal; inside
// double quotes a backslash escapes only a double quote or a backslash; elsewhere a backslash
// makes the next character literal and is dropped. No comments, no expansions.
class SPINDLE_EXPORT CommandTokenizer {
public:
    // Throws ValueError for an unbalanced quote or a trailing backslash.
    static QStringList split(const QString& command);
};

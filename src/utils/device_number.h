#pragma once

#include "hostcore_export.h"

#include <QString>
#include <optional>

// A device's number field: optional white space around an optional sign and decimal digits,
// nothing else (anything else is a ValueError). Any number of digits is well formed; `value` is
// empty for a number beyond the range of int, and `decimal` is the number's plain decimal text
// ("-0004" gives "-4"), which a log line can show whatever its size.
struct DeviceNumber {
    std::optional<int> value;
    QString decimal;
};

HOSTCORE_EXPORT DeviceNumber parse_device_number(const QString& field);

#pragma once

#include "hostcore_export.h"
#include "utils/errors.h"
#include "utils/json_value.h"

#include <QByteArray>

// A document that is not valid UTF-8 or not valid JSON. The message says where, in the form
// "Expecting value: line 1 column 1 (char 0)".
class HOSTCORE_EXPORT JsonParseError : public ValueError {
public:
    using ValueError::ValueError;
    ~JsonParseError() override;
};

// A value that cannot be written as JSON (a number that is not finite).
class HOSTCORE_EXPORT JsonWriteError : public ValueError {
public:
    using ValueError::ValueError;
    ~JsonWriteError() override;
};

enum class JsonLineEnding { Platform, LF, CRLF };

// Pretty form used for every document the application writes: pure ASCII (\uXXXX escapes in lower
// case, surrogate pairs above U+FFFF), 4 spaces per level, ": " between key and value, "{}"/"[]"
// for empty containers, members in their own order, no line ending after the last bracket.
// Enumeration members are written as their value text.
HOSTCORE_EXPORT QByteArray json_dump(const JsonValue& value,
                                     JsonLineEnding line_ending = JsonLineEnding::Platform);

// Single-line form with ", " and ": " separators, for logs and messages.
HOSTCORE_EXPORT QByteArray json_dump_compact(const JsonValue& value);

// The single-line form for a log line, which must always be made: a number that is not finite is
// written as NaN, Infinity or -Infinity instead of being refused. Never throws JsonWriteError.
HOSTCORE_EXPORT QByteArray json_dump_for_log(const JsonValue& value);

// The deepest nesting of lists and objects the reader accepts. Every walk over a value (writer,
// comparison, copy, destruction) recurses once per level, so this bound is what keeps them all
// within the stack; no profile comes anywhere near it.
constexpr int JSON_MAX_DEPTH = 512;

// Strict reader: the bytes must be UTF-8 without a byte-order mark and hold exactly one JSON
// value. Member order is kept; a repeated key keeps its first place and takes the last value.
// Nesting deeper than JSON_MAX_DEPTH and a number beyond the range of a double are refused like
// any other syntax error.
HOSTCORE_EXPORT JsonValue json_parse(const QByteArray& utf8);

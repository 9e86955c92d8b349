#pragma once

#include "utils/json_document.h"

#include <QByteArray>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

// What the fuzz targets share. A property that does not hold aborts, which libFuzzer reports as a
// finding with the input that broke it; so does any exception a reader was not meant to throw.
namespace fuzz {

inline QByteArray bytes_of(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "Property broken: %s\n", property);
        std::abort();
    }
}

// The document the input holds, or none when the reader refuses it.
inline std::optional<JsonValue> document_of(const uint8_t* data, size_t size) {
    try {
        return json_parse(bytes_of(data, size));
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

} // namespace fuzz

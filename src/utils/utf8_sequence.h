#pragma once

// The shape of a well-formed UTF-8 sequence, for the readers that cut or decode byte streams
// themselves. Header only: the serial layer below the host's libraries uses it too.
namespace utf8 {

constexpr bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// How many bytes the sequence that `lead` opens has in all: 1 for ASCII, 2 to 4, or 0 for a byte
// that opens none (a continuation byte, or one that never occurs: C0, C1, F5 to FF).
constexpr int sequence_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The bytes that may follow `lead` as its second: narrower than a continuation byte after E0,
// ED, F0 and F4, which keeps out overlong forms, surrogates and code points beyond U+10FFFF.
// Every later byte of a sequence is a plain continuation byte.
struct ByteRange {
    unsigned char lower;
    unsigned char upper;

    constexpr bool contains(unsigned char byte) const { return byte >= lower && byte <= upper; }
};

constexpr ByteRange CONTINUATION{0x80, 0xBF};

constexpr ByteRange second_byte_range(unsigned char lead) {
    switch (lead) {
    case 0xE0:
        return {0xA0, 0xBF};
    case 0xED:
        return {0x80, 0x9F};
    case 0xF0:
        return {0x90, 0xBF};
    case 0xF4:
        return {0x80, 0x8F};
    default:
        return CONTINUATION;
    }
}

} // namespace utf8

#include "platform/serial_line_splitter.h"

#include <algorithm>

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the sequence `lead` opens, or 0 for a byte that opens none (a continuation
// byte, or one that never occurs in UTF-8: C0, C1, F5 to FF).
int sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `second` may follow `lead` in a well-formed sequence: the ranges that keep out
// overlong forms, surrogates and code points beyond U+10FFFF.
bool may_follow(unsigned char lead, unsigned char second) {
    switch (lead) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return is_continuation(second);
    }
}

} // namespace

SerialLineSplitter::SerialLineSplitter(qsizetype max_piece_bytes)
    : m_max_piece_bytes(std::max<qsizetype>(max_piece_bytes, MAX_CARRIED_BYTES + 1)) {}

void SerialLineSplitter::append(const char* data, qsizetype size) {
    m_pending.append(data, size);
}

std::optional<QByteArray> SerialLineSplitter::take_piece() {
    const qsizetype end = m_pending.indexOf('\n');
    if (end >= 0) {
        QByteArray line = m_pending.left(end + 1);
        m_pending.remove(0, end + 1);
        return line;
    }
    if (m_pending.size() < m_max_piece_bytes)
        return std::nullopt;
    const qsizetype cut = m_pending.size() - unfinished_sequence_bytes(m_pending);
    QByteArray piece = m_pending.left(cut);
    m_pending.remove(0, cut);
    return piece;
}

QByteArray SerialLineSplitter::take_all() {
    QByteArray all;
    all.swap(m_pending);
    return all;
}

qsizetype SerialLineSplitter::unfinished_sequence_bytes(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    // The sequence's lead is the last byte that is no continuation byte, at most three back.
    for (qsizetype tail = 1; tail <= std::min(size, MAX_CARRIED_BYTES); ++tail) {
        const auto byte = static_cast<unsigned char>(bytes[size - tail]);
        if (is_continuation(byte))
            continue;
        const int length = sequence_length(byte);
        if (tail >= length)
            return 0; // finished, or no sequence at all
        if (tail >= 2 && !may_follow(byte, static_cast<unsigned char>(bytes[size - tail + 1])))
            return 0; // no text can finish it: it stays in this piece, which fails to decode
        return tail;
    }
    return 0; // only continuation bytes: nothing they belong to is left open here
}

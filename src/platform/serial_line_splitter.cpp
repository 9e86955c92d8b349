#include "platform/serial_line_splitter.h"

#include "utils/utf8_sequence.h"

#include <algorithm>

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
        if (utf8::is_continuation(byte))
            continue;
        const int length = utf8::sequence_length(byte);
        if (tail >= length)
            return 0; // finished, or no sequence at all
        if (tail >= 2 && !utf8::second_byte_range(byte).contains(
                             static_cast<unsigned char>(bytes[size - tail + 1])))
            return 0; // no text can finish it: it stays in this piece, which fails to decode
        return tail;
    }
    return 0; // only continuation bytes: nothing they belong to is left open here
}

#include "services/tool_output_splitter.h"

#include <QChar>
#include <algorithm>
#include <utility>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void append(QString& text, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(char16_t(c));
    }
}

qsizetype units(char32_t c) {
    return QChar::requiresSurrogates(c) ? 2 : 1;
}

} // namespace

ToolOutputSplitter::ToolOutputSplitter(PieceSink sink, qsizetype cut)
    : m_sink(std::move(sink)), m_cut(std::max<qsizetype>(cut, 2)) {}

ToolOutputSplitter::~ToolOutputSplitter() {
    try {
        finish();
    } catch (...) {
        // Nothing may leave a destructor; the run that ends here reports its own failure.
    }
}

void ToolOutputSplitter::feed(QByteArrayView bytes) {
    if (m_finished)
        return;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (m_needed == 0) {
            const int length = utf8::sequence_length(b);
            if (length == 1) {
                take(b);
            } else if (length == 0) {
                take(REPLACEMENT);
            } else {
                m_needed = length - 1;
                m_code = b & (0x7F >> length);
                m_next = utf8::second_byte_range(b);
            }
            continue;
        }
        if (!m_next.contains(b)) {
            // The sequence so far is one bad subpart; this byte starts afresh.
            m_needed = 0;
            m_next = utf8::CONTINUATION;
            take(REPLACEMENT);
            --i;
            continue;
        }
        m_next = utf8::CONTINUATION;
        m_code = (m_code << 6) | (b & 0x3F);
        if (--m_needed == 0)
            take(m_code);
    }
}

void ToolOutputSplitter::finish() {
    if (m_finished)
        return;
    if (m_needed != 0) {
        m_needed = 0;
        m_next = utf8::CONTINUATION;
        take(REPLACEMENT);
    }
    m_finished = true;
    if (m_in_line)
        end_line();
}

void ToolOutputSplitter::take(char32_t c) {
    if (m_after_cr) {
        m_after_cr = false;
        if (c == U'\n')
            return;
    }
    if (c == U'\r') {
        end_line();
        m_after_cr = true;
        return;
    }
    if (c == U'\n') {
        end_line();
        return;
    }
    m_in_line = true;
    const qsizetype size = units(c);
    if (QChar::isSpace(c)) {
        if (!m_started)
            return;
        if (m_blank.size() + size > m_cut) {
            // Too much white space to hold back: it goes on as part of the line.
            if (!m_piece.isEmpty())
                m_sink(std::exchange(m_piece, QString()), true);
            m_sink(std::exchange(m_blank, QString()), true);
        }
        append(m_blank, c);
        return;
    }
    m_started = true;
    if (m_piece.size() + m_blank.size() + size > m_cut) {
        if (!m_piece.isEmpty())
            m_sink(std::exchange(m_piece, QString()), true);
        if (m_blank.size() + size > m_cut)
            m_sink(std::exchange(m_blank, QString()), true);
    }
    if (!m_blank.isEmpty()) {
        // The held white space is inside the line after all.
        m_piece += m_blank;
        m_blank.resize(0);
    }
    append(m_piece, c);
}

void ToolOutputSplitter::end_line() {
    m_blank.resize(0);
    m_in_line = false;
    m_started = false;
    m_sink(std::exchange(m_piece, QString()), false);
}

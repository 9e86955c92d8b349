// The upload tool's output split into lines: the same bytes give the same pieces however the
// reads cut them; pieces stay within the cut, hold no line end and no half of a surrogate pair;
// and a valid UTF-8 stream's lines, joined from their pieces, are its lines as trimmed text.
//
// Input: four bytes seed the read sizes; the rest is the stream, where 0xFE n c stands for
// n × 1024 copies of c (so that lines and runs of white space longer than the cut fit into a
// short input; the whole stream is kept within three cuts).
#include "fuzz_support.h"
#include "services/tool_output_splitter.h"

#include <QList>
#include <QString>
#include <utility>

namespace {

using Piece = std::pair<QString, bool>;
constexpr qsizetype kMaxStream = 3 * ToolOutputSplitter::MAX_LINE_CHARS;

QByteArray expand(const uint8_t* data, size_t size) {
    QByteArray out;
    for (size_t i = 0; i < size && out.size() < kMaxStream; ++i) {
        if (data[i] == 0xFE && i + 2 < size) {
            const qsizetype count =
                std::min<qsizetype>(qsizetype(data[i + 1]) * 1024, kMaxStream - out.size());
            out.append(QByteArray(count, char(data[i + 2])));
            i += 2;
        } else {
            out.append(char(data[i]));
        }
    }
    return out;
}

// Feeds the stream in reads of 1 to `longest` bytes, their sizes drawn from `seed`.
QList<Piece> split(const QByteArray& stream, uint32_t seed, qsizetype longest) {
    QList<Piece> pieces;
    ToolOutputSplitter splitter([&](const QString& text, bool continues) {
        pieces.append({text, continues});
    });
    qsizetype at = 0;
    while (at < stream.size()) {
        seed = seed * 1664525u + 1013904223u;
        const qsizetype size =
            std::min<qsizetype>(1 + qsizetype(seed >> 8) % longest, stream.size() - at);
        splitter.feed(QByteArrayView(stream).sliced(at, size));
        at += size;
    }
    splitter.finish();
    return pieces;
}

bool is_white(const QString& text) {
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint32_t seed = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
    const QByteArray stream = expand(data + 4, size - 4);

    const QList<Piece> whole = split(stream, seed, stream.size() + 1);
    fuzz::require(split(stream, seed, 7) == whole, "short reads give the same pieces");
    fuzz::require(split(stream, seed ^ 0x9E3779B9u, 70000) == whole,
                  "long reads give the same pieces");

    QStringList lines;
    QString line;
    bool white_piece = false;
    for (const auto& [text, continues] : whole) {
        fuzz::require(text.size() <= ToolOutputSplitter::MAX_LINE_CHARS, "a piece fits the cut");
        fuzz::require(!continues || !text.isEmpty(), "a continued piece holds something");
        fuzz::require(!text.contains(u'\r') && !text.contains(u'\n'), "no line end in a piece");
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate())
                fuzz::require(i + 1 < text.size() && text[i + 1].isLowSurrogate(),
                              "a high surrogate has its low one");
            else if (text[i].isLowSurrogate())
                fuzz::require(i > 0 && text[i - 1].isHighSurrogate(),
                              "a low surrogate has its high one");
        }
        white_piece = white_piece || (continues && is_white(text));
        line += text;
        if (!continues) {
            fuzz::require(line == line.trimmed() || white_piece, "a line is trimmed");
            lines.append(line);
            line.clear();
            white_piece = false;
        }
    }
    fuzz::require(line.isEmpty(), "the last line is ended");

    // Valid UTF-8 decodes alike everywhere: the lines are those of the text, trimmed.
    const QString text = QString::fromUtf8(stream);
    if (text.toUtf8() == stream) {
        QStringList expected;
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'\r' && text[i] != u'\n')
                continue;
            expected.append(text.sliced(start, i - start).trimmed());
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        // The end of the stream ends a line; nothing after a last line end is a line.
        if (start < text.size())
            expected.append(text.sliced(start).trimmed());
        fuzz::require(lines.size() == expected.size(), "one line per line of the text");
        for (qsizetype i = 0; i < lines.size(); ++i)
            fuzz::require(lines[i].trimmed() == expected[i], "the lines of the text");
    }
    return 0;
}

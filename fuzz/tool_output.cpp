// The upload tool's output split into lines: the same bytes give the same pieces however the
// reads cut them; pieces stay within the cut, hold no line end and no half of a surrogate pair;
// and a valid UTF-8 stream's lines, joined from their pieces, are its lines as trimmed text.
//
// Input: byte 0 picks the cut (2 to 33 characters, so that a short input crosses many cuts; the
// application's own is the same code with a larger number), bytes 1-4 seed the read sizes, the
// rest is the stream.
#include "fuzz_support.h"
#include "services/tool_output_splitter.h"

#include <QList>
#include <QString>
#include <utility>

namespace {

using Piece = std::pair<QString, bool>;

// Feeds the stream in reads of 1 to `longest` bytes, their sizes drawn from `seed`.
QList<Piece> split(const QByteArray& stream, qsizetype cut, uint32_t seed, qsizetype longest) {
    QList<Piece> pieces;
    ToolOutputSplitter splitter(
        [&](const QString& text, bool continues) {
            pieces.append({text, continues});
        },
        cut);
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
    if (size < 5)
        return 0;
    const qsizetype cut = 2 + data[0] % 32;
    const uint32_t seed = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                          uint32_t(data[4]) << 24;
    const QByteArray stream = fuzz::bytes_of(data + 5, size - 5);

    const QList<Piece> whole = split(stream, cut, seed, stream.size() + 1);
    fuzz::require(split(stream, cut, seed, 7) == whole, "short reads give the same pieces");
    fuzz::require(split(stream, cut, seed ^ 0x9E3779B9u, 3 * cut) == whole,
                  "long reads give the same pieces");

    QStringList lines;
    QString line;
    bool white_piece = false;
    for (const auto& [text, continues] : whole) {
        fuzz::require(text.size() <= cut, "a piece fits the cut");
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

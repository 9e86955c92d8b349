// The pieces a serial reader hands over, whatever the device sends and however its bytes arrive:
// joined they give back the input, a line piece ends at its only line feed, a piece cut at the
// cap carries at most three bytes on, and in valid UTF-8 no such piece ends inside a character.
#include "platform/serial_line_splitter.h"
#include "fuzz_support.h"

#include <QList>
#include <QStringDecoder>
#include <algorithm>

namespace {

enum class Cut { Line, Cap, Silence };

struct Piece {
    QByteArray bytes;
    Cut cut;
};

bool is_valid_utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // Byte 0 sets the cap, byte 1 how the bytes are cut into reads, byte 2 after which reads
    // the device falls silent for the whole time-out; the rest is what the device sends.
    const qsizetype cap = 4 + data[0] % 61;
    quint32 chunking = data[1];
    const quint8 silences = data[2];
    const QByteArray input = fuzz::bytes_of(data + 3, size - 3);

    SerialLineSplitter splitter(cap);
    QList<Piece> pieces;
    qsizetype fed = 0;
    for (int read = 0; fed < input.size(); ++read) {
        chunking = chunking * 1103515245u + 12345u;
        const qsizetype chunk = std::min<qsizetype>(
            1 + qsizetype((chunking >> 16) % quint32(2 * cap)), input.size() - fed);
        splitter.append(input.constData() + fed, chunk);
        fed += chunk;
        while (std::optional<QByteArray> piece = splitter.take_piece()) {
            const bool line = piece->endsWith('\n');
            fuzz::require(!piece->isEmpty(), "no piece is empty");
            fuzz::require(piece->count('\n') == (line ? 1 : 0), "a line feed ends its piece");
            if (!line) {
                fuzz::require(piece->size() >= cap - SerialLineSplitter::MAX_CARRIED_BYTES,
                              "a piece cut at the cap is cut near it");
                fuzz::require(piece->size() < cap + chunk, "a piece cut at the cap is cut there");
                fuzz::require(splitter.size() <= SerialLineSplitter::MAX_CARRIED_BYTES,
                              "at most three bytes are carried on");
            }
            pieces.append({*piece, line ? Cut::Line : Cut::Cap});
        }
        fuzz::require(splitter.size() < cap, "what is held stays below the cap");
        if (silences & (1u << (read % 8))) {
            if (QByteArray rest = splitter.take_all(); !rest.isEmpty())
                pieces.append({rest, Cut::Silence});
        }
    }
    if (QByteArray rest = splitter.take_all(); !rest.isEmpty())
        pieces.append({rest, Cut::Silence});

    QByteArray joined;
    for (const Piece& piece : std::as_const(pieces))
        joined += piece.bytes;
    fuzz::require(joined == input, "the pieces joined give back the input");

    if (is_valid_utf8(input)) {
        qsizetype end = 0;
        for (const Piece& piece : std::as_const(pieces)) {
            end += piece.bytes.size();
            if (piece.cut != Cut::Cap)
                continue;
            fuzz::require(end == input.size() || (quint8(input[end]) & 0xC0) != 0x80,
                          "in valid UTF-8 a piece cut at the cap ends between characters");
        }
    }
    return 0;
}

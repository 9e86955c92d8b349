#pragma once

#include "platformserial_export.h"

#include <QByteArray>
#include <optional>

// Cuts the bytes a serial port receives into the pieces its reader hands over: a line up to and
// including its line feed, or, when `max_piece_bytes` have gathered without one, those bytes
// cut at a character boundary, so that each piece of a long line decodes on its own. Up to three
// bytes of a UTF-8 sequence left unfinished by the cap go to the front of the next piece; a
// sequence that no UTF-8 text can hold is cut where it stands, so a bad line stays bad. Pieces
// joined in order give back every byte exactly as received. Not thread-safe.
class PLATFORMSERIAL_EXPORT SerialLineSplitter {
public:
    // Longest unfinished UTF-8 sequence a piece cut at the cap leaves for the next one.
    static constexpr qsizetype MAX_CARRIED_BYTES = 3;

    // A cap below MAX_CARRIED_BYTES + 1 is raised to it: a piece cut at the cap is never empty.
    explicit SerialLineSplitter(qsizetype max_piece_bytes);

    void append(const char* data, qsizetype size);
    // The next whole line, or the next piece cut at the cap; none while neither is complete.
    std::optional<QByteArray> take_piece();
    // Everything gathered so far, whatever it ends in (the read's silence time-out).
    QByteArray take_all();

    qsizetype size() const { return m_pending.size(); }
    qsizetype max_piece_bytes() const { return m_max_piece_bytes; }

    // How many bytes at the end of `bytes` begin a UTF-8 sequence that they do not finish
    // (0 to MAX_CARRIED_BYTES). Bytes that cannot start or continue such a sequence count 0.
    static qsizetype unfinished_sequence_bytes(const QByteArray& bytes);

private:
    const qsizetype m_max_piece_bytes;
    QByteArray m_pending;
};

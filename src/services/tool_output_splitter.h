#pragma once

#include "utils/utf8_sequence.h"

#include "kiln_export.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

// Turns the upload tool's output, in reads of whatever size the pipe gives, into trimmed lines.
// A line ends at "\r", "\n" or "\r\n" (also when the two arrive in different reads); leading and
// trailing white space is removed and a blank line is handed over as an empty text.
//
// The bytes are decoded as UTF-8 here, not by a stateful decoder of the library, so that the
// lines never depend on where one read ended and the next began: each maximal ill-formed
// subsequence (the WHATWG rule) becomes one U+FFFD and nothing else changes. At most three bytes
// of an unfinished character are carried to the next read.
//
// A line longer than the cut (MAX_LINE_CHARS unless told otherwise) is handed over in pieces of
// at most that many UTF-16 units, never between the two halves of a surrogate pair; every piece
// but the line's last says that the line continues. Joined, the pieces give the trimmed line:
// white space is held back at a cut until the next character shows whether it is inside the
// line, so only the line's own ends are trimmed. A run of white space longer than the cut is the
// one exception: it is handed over as it grows rather than held, so memory stays bounded
// whatever the tool writes.
class KILN_EXPORT ToolOutputSplitter {
public:
    // Takes one line, or one piece of a cut line with `line_continues` true for all but the last.
    using PieceSink = std::function<void(const QString& text, bool line_continues)>;

    static constexpr qsizetype MAX_LINE_CHARS = 64 * 1024;

    // `cut` is at least 2, so that a surrogate pair fits into a piece.
    explicit ToolOutputSplitter(PieceSink sink, qsizetype cut = MAX_LINE_CHARS);
    // Ends the stream when finish() has not, so that a run that stops early still closes a line
    // it began; a failing sink is ignored there.
    ~ToolOutputSplitter();
    ToolOutputSplitter(const ToolOutputSplitter&) = delete;
    ToolOutputSplitter& operator=(const ToolOutputSplitter&) = delete;

    void feed(QByteArrayView bytes);
    // The end of the stream: an unfinished character becomes U+FFFD and an unfinished line is a
    // line. Later feeds are ignored.
    void finish();

private:
    void take(char32_t c);
    void end_line();

    PieceSink m_sink;
    const qsizetype m_cut;
    // The character being decoded: its bits so far, how many continuation bytes it still needs
    // and the range the next one must fall in.
    char32_t m_code = 0;
    int m_needed = 0;
    utf8::ByteRange m_next = utf8::CONTINUATION;

    QString m_piece;        // the line's text since the last cut, ending in a non-white character
    QString m_blank;        // white space after m_piece, held until the line goes on or ends
    bool m_in_line = false; // a character of the current line has arrived
    bool m_started = false; // a non-white one has: white space is no longer leading
    bool m_after_cr = false;
    bool m_finished = false;
};

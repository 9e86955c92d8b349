#include "services/command_tokenizer.h"

#include "utils/errors.h"

namespace {

bool is_blank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

} // namespace

QStringList CommandTokenizer::split(const QString& command) {
    QStringList words;
    QString word;
    // A word exists once any part of it was read, so '' alone is an empty word.
    bool in_word = false;
    const qsizetype n = command.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = command.at(i);
        if (is_blank(c)) {
            if (in_word) {
                words.append(word);
                word.clear();
                in_word = false;
            }
        } else if (c == u'\'') {
            in_word = true;
            const qsizetype end = command.indexOf(u'\'', i + 1);
            if (end < 0)
                throw ValueError(QStringLiteral("No closing quotation"));
            word += command.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            in_word = true;
            bool closed = false;
            for (++i; i < n; ++i) {
                const QChar d = command.at(i);
                if (d == u'"') {
                    closed = true;
                    break;
                }
                if (d == u'\\' && i + 1 < n &&
                    (command.at(i + 1) == u'"' || command.at(i + 1) == u'\\')) {
                    word += command.at(++i);
                } else {
                    word += d;
                }
            }
            if (!closed)
                throw ValueError(QStringLiteral("No closing quotation"));
        } else if (c == u'\\') {
            if (i + 1 >= n)
                throw ValueError(QStringLiteral("No escaped character"));
            in_word = true;
            word += command.at(++i);
        } else {
            in_word = true;
            word += c;
        }
    }
    if (in_word)
        words.append(word);
    return words;
}

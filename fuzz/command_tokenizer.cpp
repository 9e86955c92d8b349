// The command line of a SYSTEM_COMMAND action: any text gives words or a ValueError, and a text
// without quotes or backslashes splits at its blanks.
#include "services/command_tokenizer.h"
#include "fuzz_support.h"
#include "utils/errors.h"

namespace {

QStringList split_at_blanks(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString command = QString::fromUtf8(fuzz::bytes_of(data, size));
    QStringList words;
    try {
        words = CommandTokenizer::split(command);
    } catch (const ValueError&) {
        return 0;
    }
    if (!command.contains(u'\'') && !command.contains(u'"') && !command.contains(u'\\'))
        fuzz::require(words == split_at_blanks(command), "plain words split at blanks");
    return 0;
}

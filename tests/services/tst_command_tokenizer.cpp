// Command lines split into words by POSIX shell rules, for running without a shell.
#include "services/command_tokenizer.h"
#include "utils/errors.h"

#include <QTest>

class TestCommandTokenizer : public QObject {
    Q_OBJECT

private slots:
    void split_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << "ls -la /tmp" << QStringList{"ls", "-la", "/tmp"};
        QTest::newRow("blanks around") << "  a \t b  " << QStringList{"a", "b"};
        QTest::newRow("line breaks") << "a\nb\r\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only blanks") << "   " << QStringList{};
        QTest::newRow("single quotes")
            << "echo 'hello  world'" << QStringList{"echo", "hello  world"};
        QTest::newRow("double quotes") << "echo \"a b\" c" << QStringList{"echo", "a b", "c"};
        // Quoted and bare pieces that touch form one word: a, 'b c', d and "e f" join to ab cde f.
        QTest::newRow("quotes join a word") << "a'b c'd\"e f\"" << QStringList{"ab cde f"};
        // Quotes start a word even with nothing inside, whereas a run of blanks yields none.
        QTest::newRow("empty quotes are a word") << "a '' \"\" b" << QStringList{"a", "", "", "b"};
        // The backslash before the closing quote does not escape it, so the word ends there and
        // keeps both backslashes.
        QTest::newRow("backslash literal in single quotes") << "'a\\b\\'" << QStringList{"a\\b\\"};
        QTest::newRow("escaped quote in double quotes") << "\"a\\\"b\"" << QStringList{"a\"b"};
        QTest::newRow("escaped backslash in double quotes") << "\"a\\\\b\"" << QStringList{"a\\b"};
        // Between double quotes a backslash escapes a double quote or another backslash. Before n
        // or $ it stays in the word along with the character.
        QTest::newRow("other backslash kept in double quotes")
            << "\"a\\nb\\$\"" << QStringList{"a\\nb\\$"};
        QTest::newRow("escaped blank") << "a\\ b c" << QStringList{"a b", "c"};
        QTest::newRow("escaped quote outside") << "it\\'s" << QStringList{"it's"};
        QTest::newRow("windows path unquoted loses backslashes")
            << "dir C:\\Users\\ana" << QStringList{"dir", "C:Usersana"};
        // Follows from the same rule: \U and \a are no escapes between double quotes.
        QTest::newRow("windows path in double quotes keeps them")
            << "dir \"C:\\Users\\ana\"" << QStringList{"dir", "C:\\Users\\ana"};
        QTest::newRow("no comments") << "echo #x y" << QStringList{"echo", "#x", "y"};
        // These characters are plain text here. The semicolon is a word of its own because blanks
        // surround it.
        QTest::newRow("no expansion")
            << "echo $HOME * `id` ; rm" << QStringList{"echo", "$HOME", "*", "`id`", ";", "rm"};
        QTest::newRow("non-ascii")
            << QString::fromUtf8("echo 'ñandú' €")
            << QStringList{"echo", QString::fromUtf8("ñandú"), QString::fromUtf8("€")};
    }
    void split() {
        QFETCH(QString, command);
        QFETCH(QStringList, words);
        QCOMPARE(CommandTokenizer::split(command), words);
    }

    void unbalanced_input_is_an_error_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("single") << "echo 'oops"
                                << "No closing quotation";
        QTest::newRow("double") << "echo \"oops"
                                << "No closing quotation";
        // The last quote is escaped and counts as text, which leaves the opening one without a
        // partner.
        QTest::newRow("escaped closing double quote") << "echo \"oops\\\""
                                                      << "No closing quotation";
        QTest::newRow("trailing backslash") << "echo a\\"
                                            << "No escaped character";
    }
    void unbalanced_input_is_an_error() {
        QFETCH(QString, command);
        QFETCH(QString, message);
        try {
            CommandTokenizer::split(command);
            // Reached when split() returns normally. An exception of another type than ValueError
            // is not caught here and fails the test as well.
            QFAIL("no error");
        } catch (const ValueError& e) {
            QCOMPARE(e.message(), message);
        }
    }
};

// Splitting is pure string work, so no application object is created.
QTEST_APPLESS_MAIN(TestCommandTokenizer)
#include "tst_command_tokenizer.moc"

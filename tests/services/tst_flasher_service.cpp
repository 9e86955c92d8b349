// FlasherService over the stand-in upload tool, a real child process under a resource root whose
// path holds blanks: the tool's argument lists, the line splitting of its streamed output, the
// line sequences of every ending, the core check, and a stop that kills a waiting tool. The cut
// of long lines and the decoding across reads are fed to the splitter read by read, since a
// pipe gives no say over where its reads end.

#include "services/flasher_service.h"
#include "services/tool_output_splitter.h"
#include "support/standin_tool.h"
#include "support/stdout_capture.h"

#include <QTest>
#include <functional>
#include <memory>
#include <stop_token>

// What a sink was handed: each text, and whether the line goes on after it.
using Piece = std::pair<QString, bool>;
using Pieces = QList<Piece>;

// Both types travel through QTest data columns, which store their values in a QVariant and so need
// a metatype. The macro has to stand at global scope, outside the unnamed namespace below. Pieces
// is declared through its alias because the comma inside std::pair<QString, bool> would split the
// macro's argument in two.
Q_DECLARE_METATYPE(std::function<void(StandinTool&)>)
Q_DECLARE_METATYPE(Pieces)

namespace {

using Prepare = std::function<void(StandinTool&)>;

// A compact account of pieces for failure messages: long runs of one character are counted.
QString describe(const Pieces& pieces) {
    QStringList out;
    for (const auto& [text, continues] : pieces) {
        QString shown;
        // Each pass takes one whole run of equal characters, so i moves on by the length of the
        // run. Runs of up to three are copied as they are: "aab" stays "aab", while five a's
        // become 5×'a'.
        for (qsizetype i = 0; i < text.size();) {
            qsizetype run = 1;
            while (i + run < text.size() && text[i + run] == text[i])
                ++run;
            shown += run > 3 ? QStringLiteral("%1×'%2'").arg(run).arg(text[i]) : text.mid(i, run);
            i += run;
        }
        // A plus sign after the closing quote marks a piece whose line goes on; a piece without it
        // ended its line.
        out.append(QLatin1Char('"') + shown + QLatin1Char('"') +
                   (continues ? QStringLiteral("+") : QString()));
    }
    return out.join(QStringLiteral(", "));
}

// One splitter takes all the reads in turn, so a half-finished character, a CR waiting for its LF
// or blanks held back at the end of one read carry over into the next.
Pieces split(const QByteArrayList& reads) {
    Pieces out;
    // The lambda holds a reference to out, so out is declared first and outlives the splitter,
    // whose destructor may also hand over text.
    ToolOutputSplitter splitter([&](const QString& text, bool continues) {
        out.append({text, continues});
    });
    for (const QByteArray& read : reads)
        splitter.feed(read);
    // Hands over a last line that had no line end. It has to happen before the return, because the
    // splitter's destructor runs only once the return value has been formed.
    splitter.finish();
    return out;
}

const QString kPort = QStringLiteral("/dev/tty fake 0");

// The lines an operation handed over, and its failure. Each line lets a stand-in waiting on
// "wait g<n>" go on once n lines have arrived, so a script can prove that lines are handed over
// while the tool still runs.
struct Run {
    QStringList lines;
    // Empty when the operation returned normally. With text here and every flag false, the failure
    // was a plain FlasherError.
    QString error_text;
    // Set only along with exit_failure. A negative value means that a signal ended the tool: -11
    // stands for signal 11.
    int exit_status = 0;
    bool start_failure = false;
    bool exit_failure = false;
    bool not_found = false;
    bool unsupported = false;
};

// Runs one service call and turns its outcome into data, so that a test can compare lines and
// failure after the call. Exceptions other than the types caught here pass through to the test.
template <typename Operation> Run run(StandinTool& tool, Operation&& operation) {
    Run result;
    // This sink takes the text alone, so it does not record whether a line goes on; tests that
    // care about that pass their own sink with two parameters. It refers to locals of this call
    // and must not be kept beyond it.
    const FlasherService::LineSink sink = [&](const QString& line) {
        result.lines.append(line);
        // The line is appended before the release, so the count starts at one: the first line
        // releases g1. Lines that the service writes itself are counted too, not just those of the
        // tool.
        tool.release(QStringLiteral("g%1").arg(result.lines.size()));
    };
    try {
        operation(sink);
    } catch (const ToolStartError& e) {
        result.start_failure = true;
        result.error_text = e.message();
    } catch (const ToolExitError& e) {
        result.exit_failure = true;
        result.exit_status = e.exit_status;
        result.error_text = e.message();
    } catch (const FlasherNotFoundError& e) {
        result.not_found = true;
        result.error_text = e.message();
    } catch (const UnsupportedBoardError& e) {
        result.unsupported = true;
        result.error_text = e.message();
    } catch (const FlasherError& e) {
        // The general type comes last, so it takes only what the handlers above did not. Placed
        // earlier, it would also take any type derived from it, and that type's flag would stay
        // false.
        result.error_text = e.message();
    }
    return result;
}

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// is no test of its own: it fills the table for the slot with the same name without the ending, so
// the two names must change together.
class TestFlasherService : public QObject {
    Q_OBJECT
private slots:
    void construction_needs_the_tool();
    void argument_lists_data();
    void argument_lists();
    void line_splitting_data();
    void line_splitting();
    void line_cut_and_reads_data();
    void line_cut_and_reads();
    void an_abandoned_stream_ends_its_line();
    void long_lines_reach_the_sink_in_pieces();
    void line_sequences_data();
    void line_sequences();
    void firmware_images_data();
    void firmware_images();
    void core_check_data();
    void core_check();
    void stop_kills_a_waiting_tool();
};

void TestFlasherService::construction_needs_the_tool() {
    StandinTool tool;
    QVERIFY(tool.valid());
    {
        const FlasherService service;
        QCOMPARE(service.base_path, tool.base_path);
        QCOMPARE(service.cli_path, tool.tool_path);
        QCOMPARE(service.firmware_dir, tool.firmware_dir);
        QCOMPARE(service.core_name, QStringLiteral("arduino:avr"));
    }
    // The first service was built while the tool was there. From here on the same path must be
    // reported as missing, both by the static message and by a second construction.
    tool.remove_tool();
    const QString expected = QStringLiteral("arduino-cli not found at: ") + tool.tool_path;
    QCOMPARE(FlasherService::missing_tool_message(), expected);
    try {
        FlasherService service;
        // QFAIL records the failure and returns from the test; it throws nothing that the handler
        // below could catch.
        QFAIL("built without the tool");
    } catch (const FlasherNotFoundError& e) {
        QCOMPARE(e.message(), expected);
    }
}

void TestFlasherService::argument_lists_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("arguments");
    // Whether the service announces the command on standard output. The core check is expected to
    // print nothing.
    QTest::addColumn<bool>("console_line");
    // The path of the tool and of the image hold blanks, and so does the port: each stays one
    // argument.
    QTest::newRow("core check") << "check" << QStringList{"core", "list"} << false;
    QTest::newRow("core installation")
        << "install" << QStringList{"core", "install", "arduino:avr"} << true;
    // {image} is a placeholder: the image's path depends on the StandinTool that the test itself
    // creates, which does not exist yet when this table is filled.
    QTest::newRow("upload") << "upload"
                            << QStringList{"upload",           "-p", kPort,     "--fqbn",
                                           "arduino:avr:nano", "-i", "{image}", "--verify"}
                            << true;
}

void TestFlasherService::argument_lists() {
    QFETCH(QString, operation);
    QFETCH(QStringList, arguments);
    QFETCH(bool, console_line);
    StandinTool tool;
    tool.add_firmware();
    const FlasherService service;
    arguments.replaceInStrings(QStringLiteral("{image}"),
                               tool.image(QStringLiteral("Velmora_V1_Nano.hex")));

    // Capture starts just before the call, and the text is taken before the first comparison, so
    // nothing that QtTest prints about a failed check can end up in it.
    StdoutCapture out;
    if (operation == QLatin1String("check"))
        service.is_core_installed();
    else if (operation == QLatin1String("install"))
        run(tool, [&](auto& sink) { service.install_core(sink); });
    else
        run(tool, [&](auto& sink) {
            service.flash_firmware(kPort, QStringLiteral("arduino:avr:nano"), sink);
        });
    const QString printed = out.text();

    // Compares the whole list of calls, so a second start of the tool fails the test just as a
    // wrong argument does.
    QCOMPARE(tool.calls(), QList<QStringList>{arguments});
    // The announced line joins the arguments with blanks and without quotes, so "-p /dev/tty fake
    // 0 --fqbn" does not show where the port ends. That the port is one argument is proved by the
    // comparison of calls above.
    const QString line = QStringLiteral("[FlasherService] Ejecutando: ") + tool.tool_path +
                         QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QLatin1Char('\n');
    QCOMPARE(printed, console_line ? line : QString());
}

void TestFlasherService::line_splitting_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("carriage return alone")
        << QStringList{"out 10%\\r20%\\r30%\\n"} << QStringList{"10%", "20%", "30%"};
    // The CR ends the line at once; the LF that comes in the next read belongs to it.
    QTest::newRow("CRLF split across reads")
        << QStringList{"out one\\r", "wait g1", "out \\ntwo\\r\\n"} << QStringList{"one", "two"};
    QTest::newRow("CRLF in one read")
        << QStringList{"out one\\r\\ntwo\\r\\n"} << QStringList{"one", "two"};
    // "é" is the two bytes C3 A9. The tool writes A9 only after "first" has arrived, so the
    // service has to keep C3 from an earlier read and join the two.
    QTest::newRow("character split across reads")
        << QStringList{"out first\\n\\xc3", "wait g1", "out \\xa9t\\xc3\\xa9\\n"}
        << QStringList{"first", QString::fromUtf8("été")};
    // FF can never occur in UTF-8, and C3 needs a continuation byte, which "(" is not. Each gives
    // one U+FFFD, and the "(" itself must survive.
    QTest::newRow("invalid bytes")
        << QStringList{"out a\\xffb\\xc3(\\n"} << QStringList{QStringLiteral("a\uFFFDb\uFFFD(")};
    // E2 82 are the first two bytes of a three-byte character. Cut off together, they give one
    // U+FFFD, not one for each byte.
    QTest::newRow("character cut off at the end")
        << QStringList{"out end\\xe2\\x82"} << QStringList{QStringLiteral("end\uFFFD")};
    // Lines are trimmed at both ends, but one that is empty, or empty after trimming, is still
    // handed over: three line ends give three lines.
    QTest::newRow("blank lines and white space")
        << QStringList{"out   lead\\t \\n\\n \\t \\n"} << QStringList{"lead", "", ""};
    QTest::newRow("final fragment") << QStringList{"out one\\ntail"} << QStringList{"one", "tail"};
    QTest::newRow("no empty line after the last line end")
        << QStringList{"out one\\n"} << QStringList{"one"};
    QTest::newRow("last line ended by CR") << QStringList{"out one\\r"} << QStringList{"one"};
    // The waits fix the order: each text is written only after the line before it has reached the
    // sink.
    QTest::newRow("error output in the same stream")
        << QStringList{"out one\\n", "wait g1", "err two\\n", "wait g2", "out three\\n"}
        << QStringList{"one", "two", "three"};
    // A tool that prints nothing gives no line at all, rather than one empty line.
    QTest::newRow("no output") << QStringList{} << QStringList{};
}

void TestFlasherService::line_splitting() {
    QFETCH(QStringList, script);
    QFETCH(QStringList, lines);
    StandinTool tool;
    tool.script(QStringLiteral("upload"), script);
    const FlasherService service;
    const Run result = run(tool, [&](auto& sink) {
        // Calling _run_command directly leaves out the lines that flash_firmware adds around a
        // run, so the result holds the tool's output alone. The single argument "upload" selects
        // the script set above.
        service._run_command({service.cli_path, QStringLiteral("upload")}, sink);
    });
    QCOMPARE(result.lines, lines);
    QVERIFY2(result.error_text.isEmpty(), qPrintable(result.error_text));
}

void TestFlasherService::line_cut_and_reads_data() {
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<Pieces>("pieces");
    // Sizes are built from the limit itself, so the rows still hold if it changes. It counts
    // QChars, not bytes or whole characters.
    constexpr qsizetype cut = ToolOutputSplitter::MAX_LINE_CHARS;
    const auto as = [](qsizetype n) { return QString(n, QLatin1Char('a')); };
    const auto bytes = [](qsizetype n) { return QByteArray(n, 'a'); };
    const QString bad(QChar(0xFFFD));
    // Four bytes in UTF-8 and a surrogate pair, so two QChars, in the decoded text.
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");

    // A line of exactly k pieces ends with its last piece: no empty line follows.
    QTest::newRow("one piece exactly")
        << QByteArrayList{bytes(cut) + "\n"} << Pieces{{as(cut), false}};
    // At the end of the first read the splitter cannot know whether the line goes on. A full piece
    // is marked as continued only because more text follows; the second full piece, followed by
    // the line end, is not.
    QTest::newRow("two pieces exactly") << QByteArrayList{bytes(cut), bytes(cut) + "\r\n"}
                                        << Pieces{{as(cut), true}, {as(cut), false}};
    QTest::newRow("two pieces exactly at the stream end")
        << QByteArrayList{bytes(2 * cut)} << Pieces{{as(cut), true}, {as(cut), false}};
    QTest::newRow("one character over")
        << QByteArrayList{bytes(cut + 1) + "\n"} << Pieces{{as(cut), true}, {"a", false}};
    // Only the line's own ends are trimmed, never the ends of its pieces.
    QTest::newRow("blank at the cut")
        << QByteArrayList{bytes(cut - 1) + " b\n"} << Pieces{{as(cut - 1), true}, {" b", false}};
    // Two blanks would still fit into the first piece, but blanks stay undecided until a later
    // character shows that they are not the line's end. They then open the next piece, so the
    // first is two characters short of the limit and the second begins with all four blanks.
    QTest::newRow("blanks across the cut and a read end")
        << QByteArrayList{bytes(cut - 2) + "  ", "  b\n"}
        << Pieces{{as(cut - 2), true}, {"    b", false}};
    // Leading blanks are dropped before counting. Were they counted, this line would be cut in
    // two.
    QTest::newRow("leading blanks do not count")
        << QByteArrayList{"   \t" + bytes(cut) + "\n"} << Pieces{{as(cut), false}};
    // Blanks after a full piece turn out to be the line's end, so they are dropped and must not
    // mark the piece as continued, even when they arrive in two reads.
    QTest::newRow("trailing blanks after a full piece")
        << QByteArrayList{bytes(cut) + "   ", "  \n"} << Pieces{{as(cut), false}};
    // Held-back blanks obey the limit too. Of the cut + 10 blanks, the first cut fill a piece of
    // their own and the other 10 go in front of the "b".
    QTest::newRow("a long run of white space inside a line")
        << QByteArrayList{"a" + QByteArray(cut + 10, ' ') + "b\n"}
        << Pieces{{"a", true}, {QString(cut, ' '), true}, {"          b", false}};
    // With cut - 1 letters before it, only one half of the pair would fit. The pair moves whole to
    // the next piece, since half of it would be no valid character.
    QTest::newRow("character of two halves at the cut")
        << QByteArrayList{bytes(cut - 1) + smiley.toUtf8() + "\n"}
        << Pieces{{as(cut - 1), true}, {smiley, false}};

    // Bad bytes give the same lines wherever a read ends.
    QTest::newRow("bad byte at a read end, then a line end")
        << QByteArrayList{"abc\xD7", "\nxyz"} << Pieces{{"abc" + bad, false}, {"xyz", false}};
    // D7 starts a two-byte character, but "A" cannot continue it. The bad byte is replaced and the
    // letter is kept, not swallowed along with it.
    QTest::newRow("bad byte at a read end, then a letter")
        << QByteArrayList{"abc\xD7", "A\n"} << Pieces{{"abc" + bad + "A", false}};
    QTest::newRow("unfinished character at a read end, then a line end")
        << QByteArrayList{"abc\xE2\x82", "\n"} << Pieces{{"abc" + bad, false}};
    QTest::newRow("character across three reads")
        << QByteArrayList{"\xF0\x9F", "\x98", "\x80!\n"} << Pieces{{smiley + "!", false}};
    // ED may only be followed by 80 to 9F, because higher values would encode surrogates. A0
    // therefore does not belong to it, and each of the three bytes is replaced separately.
    QTest::newRow("encoded surrogate across reads")
        << QByteArrayList{"\xED", "\xA0\x80\n"} << Pieces{{bad + bad + bad, false}};
    // C0 and F5 never start a character; E0 80 would be an overlong form.
    QTest::newRow("overlong and out-of-range bytes")
        << QByteArrayList{"\xC0\xAF", "\xF5\xE0\x80", "x\n"}
        << Pieces{{QString(5, QChar(0xFFFD)) + "x", false}};
    QTest::newRow("lone continuation bytes")
        << QByteArrayList{"\x80", "\xBF", "\n"} << Pieces{{bad + bad, false}};

    // Only an LF directly after a CR belongs to it. In the last read the CR comes right after the
    // one that ended "two", so it ends an empty line, and the LF after it adds nothing.
    QTest::newRow("CR LF across reads") << QByteArrayList{"one\r", "\ntwo\r", "\r\n"}
                                        << Pieces{{"one", false}, {"two", false}, {"", false}};
    // Blanks after the last line end do begin a line, which is empty once trimmed. With no bytes
    // at all after the line end there would be no such line.
    QTest::newRow("blank-only line at the stream end")
        << QByteArrayList{"one\n", "  "} << Pieces{{"one", false}, {"", false}};
}

// The pieces for the reads as given, and for the same bytes in one read and byte by byte: where
// the reads end changes nothing.
void TestFlasherService::line_cut_and_reads() {
    QFETCH(QByteArrayList, reads);
    QFETCH(Pieces, pieces);
    const Pieces got = split(reads);
    QVERIFY2(got == pieces,
             qPrintable(describe(got) + QStringLiteral("\nexpected ") + describe(pieces)));

    const QByteArray whole = reads.join();
    QByteArrayList bytes;
    // One byte per read is the hardest division: every CR LF pair, every character of several
    // bytes and every run of blanks is split across reads.
    for (const char b : whole)
        bytes.append(QByteArray(1, b));
    QVERIFY2(split({whole}) == pieces, "in one read");
    QVERIFY2(split(bytes) == pieces, "byte by byte");
}

// A run that stops early (a stop request, a failed read) abandons its splitter: the line the
// tool began is still handed over, whole and ended, before whatever the run says next.
void TestFlasherService::an_abandoned_stream_ends_its_line() {
    constexpr qsizetype cut = ToolOutputSplitter::MAX_LINE_CHARS;
    Pieces got;
    {
        ToolOutputSplitter splitter([&](const QString& text, bool continues) {
            got.append({text, continues});
        });
        splitter.feed("done\n" + QByteArray(cut + 2, 'a') + " \xE2\x82");
    }
    const Pieces expected{
        {"done", false}, {QString(cut, 'a'), true}, {QStringLiteral("aa \uFFFD"), false}};
    QVERIFY2(got == expected, qPrintable(describe(got)));
}

// Through the stand-in tool: the service hands a cut line's pieces on with their continuation,
// and its own failure line stands on its own.
void TestFlasherService::long_lines_reach_the_sink_in_pieces() {
    constexpr qsizetype cut = FlasherService::MAX_LINE_CHARS;
    StandinTool tool;
    // The blank falls where the first piece would end, so it moves on: the second piece is that
    // blank and cut - 1 of the x's. Of the cut + 4 x's after the blank, five remain for the third
    // piece. The y's have no line end, so the exit of the tool ends their line.
    tool.script(QStringLiteral("upload"),
                {"out " + QString(cut - 1, 'x') + " " + QString(cut + 4, 'x') + "\\nnext\\n" +
                     QString(cut + 1, 'y'),
                 "exit 2"});
    const FlasherService service;
    Pieces got;
    QVERIFY_THROWS_EXCEPTION(ToolExitError,
                             service._run_command({service.cli_path, QStringLiteral("upload")},
                                                  [&](const QString& text, bool continues) {
                                                      got.append({text, continues});
                                                  }));
    const Pieces expected{{QString(cut - 1, 'x'), true},
                          {" " + QString(cut - 1, 'x'), true},
                          {"xxxxx", false},
                          {"next", false},
                          {QString(cut, 'y'), true},
                          {"y", false}};
    // The tool's six pieces are compared before the total, so a wrong piece is reported with its
    // text and not just as a wrong count.
    QVERIFY2(got.mid(0, 6) == expected, qPrintable(describe(got)));
    QCOMPARE(got.size(), 7);
    QVERIFY(got.last().first.startsWith(QLatin1String("Unexpected ERROR: ")));
    // The failure line has to be a line of its own, although the tool's output stopped without a
    // line end.
    QVERIFY(!got.last().second);
}

void TestFlasherService::line_sequences_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("fqbn");
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QStringList>("lines");
    // Names the expected ending: empty for success, "exit" with a status (negative for a signal),
    // "start", "other", "unsupported" or "not found". The test turns it into checks on the Run.
    QTest::addColumn<QString>("failure");
    // How often the tool was really started; 0 shows that the operation failed before any process
    // ran.
    QTest::addColumn<int>("runs");

    const QString preparing =
        QStringLiteral("Preparing to flash arduino:avr:uno on ") + kPort + QStringLiteral("...");
    const QString download =
        QStringLiteral("Starting Arduino core download (this may take a while)...");
    // The steps are captured by value, because the test calls the stored function after this data
    // function has returned.
    const auto upload_script = [](QStringList steps) {
        return Prepare([steps](StandinTool& tool) {
            tool.add_firmware();
            tool.script(QStringLiteral("upload"), steps);
        });
    };

    QTest::newRow("upload succeeds")
        << "upload"
        << "arduino:avr:uno"
        << upload_script({"out Writing | ####\\r\\n", "out Verified\\n", "exit 0"})
        << QStringList{preparing, "Writing | ####", "Verified", "Flash completed successfully!"}
        << "" << 1;
    // The exit status alone decides: output that looks like an error does not make the upload
    // fail.
    QTest::newRow("error text but status 0")
        << "upload"
        << "arduino:avr:uno" << upload_script({"out error: odd\\n", "exit 0"})
        << QStringList{preparing, "error: odd", "Flash completed successfully!"} << "" << 1;
    // A failed run is reported twice: _run_command writes the "Unexpected ERROR" line, then
    // flash_firmware adds "Error during flashing". Both carry the text of the exception that
    // reaches the caller.
    QTest::newRow("upload fails") << "upload"
                                  << "arduino:avr:uno"
                                  << upload_script({"out avrdude: no answer\\n", "exit 2"})
                                  << QStringList{preparing, "avrdude: no answer",
                                                 "Unexpected ERROR: {error}",
                                                 "Error during flashing: {error}"}
                                  << "exit 2" << 1;
    // A crash names the signal that ended the tool.
    QTest::newRow("tool crashes") << "upload"
                                  << "arduino:avr:uno" << upload_script({"out half\\n", "crash 11"})
                                  << QStringList{preparing, "half", "Unexpected ERROR: {error}",
                                                 "Error during flashing: {error}"}
                                  << "exit -11" << 1;
    QTest::newRow("tool removed after construction")
        << "upload"
        << "arduino:avr:uno" << Prepare([](StandinTool& tool) {
               tool.add_firmware();
               tool.remove_tool();
           })
        << QStringList{preparing, "ERROR: arduino-cli not found. Make sure it is at {cli}",
                       "Error during flashing: {error}"}
        << "start" << 0;
    QTest::newRow("tool not executable")
        << "upload"
        << "arduino:avr:uno" << Prepare([](StandinTool& tool) {
               tool.add_firmware();
               tool.make_not_executable();
           })
        << QStringList{preparing, "Unexpected ERROR: {error}", "Error during flashing: {error}"}
        << "other" << 0;
    QTest::newRow("unsupported board")
        << "upload"
        << "arduino:avr:leonardo" << Prepare([](StandinTool& tool) { tool.add_firmware(); })
        << QStringList{"Error during flashing: Unsupported board: arduino:avr:leonardo"}
        << "unsupported" << 0;
    // There is no "Preparing" line, here or for an unsupported board: the image is looked up
    // before the upload is announced.
    QTest::newRow("image missing")
        << "upload"
        << "arduino:avr:uno" << Prepare([](StandinTool&) {})
        << QStringList{"Error during flashing: Firmware file not found at: {firmware}/"
                       "Velmora_V1_Uno.hex"}
        << "not found" << 0;
    QTest::newRow("core installed")
        << "install"
        << "" << Prepare([](StandinTool& tool) {
               // The download notice is line one, so g2 is released by the "Downloading" line. The
               // tool sends the LF only after that, which shows that the CR alone ended the line
               // and that the late LF adds no empty one.
               tool.script(
                   QStringLiteral("core-install"),
                   {"out Downloading arduino:avr@1.8.6...\\r", "wait g2", "out \\nInstalled\\n"});
           })
        << QStringList{download, "Downloading arduino:avr@1.8.6...", "Installed",
                       "Arduino core installed successfully."}
        << "" << 1;
    // Unlike a failed upload, a failed installation adds no second line of its own after
    // "Unexpected ERROR".
    QTest::newRow("core installation fails")
        << "install"
        << "" << Prepare([](StandinTool& tool) {
               tool.script(QStringLiteral("core-install"), {"out no network\\n", "exit 1"});
           })
        << QStringList{download, "no network", "Unexpected ERROR: {error}"} << "exit 1" << 1;
}

void TestFlasherService::line_sequences() {
    QFETCH(QString, operation);
    QFETCH(QString, fqbn);
    QFETCH(Prepare, prepare);
    QFETCH(QStringList, lines);
    QFETCH(QString, failure);
    QFETCH(int, runs);
    StandinTool tool;
    const FlasherService service;
    // Runs after the service is built, because some rows remove the tool and the constructor would
    // then throw before the operation could be tested.
    prepare(tool);

    const Run result = run(tool, [&](auto& sink) {
        if (operation == QLatin1String("install"))
            service.install_core(sink);
        else
            service.flash_firmware(kPort, fqbn, sink);
    });

    // The placeholder takes the text of the exception actually caught, so this comparison shows
    // that lines and exception agree. The wording of that text is checked separately below.
    lines.replaceInStrings(QStringLiteral("{error}"), result.error_text);
    lines.replaceInStrings(QStringLiteral("{cli}"), service.cli_path);
    lines.replaceInStrings(QStringLiteral("{firmware}"), tool.firmware_dir);
    QCOMPARE(result.lines, lines);
    QCOMPARE(int(tool.calls().size()), runs);

    // value(0) gives an empty list when the tool never ran, where an index would be out of range.
    // The command is only used in the "exit" rows, which all have one call.
    const QString command =
        service.cli_path + QLatin1Char(' ') + tool.calls().value(0).join(QLatin1Char(' '));
    if (failure.isEmpty()) {
        QVERIFY2(result.error_text.isEmpty(), qPrintable(result.error_text));
    } else if (failure.startsWith(QLatin1String("exit"))) {
        QVERIFY(result.exit_failure);
        // Skips the five characters of "exit ", so "exit -11" gives -11, and the expected message
        // then names signal 11.
        const int status = failure.mid(5).toInt();
        QCOMPARE(result.exit_status, status);
        QCOMPARE(
            result.error_text,
            status < 0
                ? QStringLiteral("Command '%1' terminated by signal %2.").arg(command).arg(-status)
                : QStringLiteral("Command '%1' returned non-zero exit status %2.")
                      .arg(command)
                      .arg(status));
    } else if (failure == QLatin1String("start")) {
        QVERIFY(result.start_failure);
        // Only the presence of a text is checked here and for "other", not its wording.
        QVERIFY(!result.error_text.isEmpty());
    } else if (failure == QLatin1String("other")) {
        QVERIFY(!result.start_failure && !result.exit_failure);
        QVERIFY(!result.error_text.isEmpty());
    } else if (failure == QLatin1String("unsupported")) {
        QVERIFY(result.unsupported);
    } else {
        QVERIFY(result.not_found);
    }
}

void TestFlasherService::firmware_images_data() {
    QTest::addColumn<QString>("fqbn");
    QTest::addColumn<QString>("image");
    QTest::newRow("nano") << "arduino:avr:nano"
                          << "Velmora_V1_Nano.hex";
    // "atmega328old" contains "mega", yet the Nano image must be chosen. Together with the next
    // row this fixes the precedence: nano and uno win over mega.
    QTest::newRow("nano naming its ATmega") << "arduino:avr:nano:cpu=atmega328old"
                                            << "Velmora_V1_Nano.hex";
    QTest::newRow("uno naming mega") << "arduino:avr:uno:mega"
                                     << "Velmora_V1_Uno.hex";
    QTest::newRow("mega") << "arduino:avr:mega"
                          << "Velmora_V1_Mega.hex";
    // An empty image means that UnsupportedBoardError is expected. The board name is matched with
    // regard to case, so NANO is not nano.
    QTest::newRow("upper case only") << "arduino:avr:NANO"
                                     << "";
}

void TestFlasherService::firmware_images() {
    QFETCH(QString, fqbn);
    QFETCH(QString, image);
    StandinTool tool;
    tool.add_firmware();
    const FlasherService service;
    if (image.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(UnsupportedBoardError, service._get_firmware_path(fqbn));
        return;
    }
    QCOMPARE(service._get_firmware_path(fqbn), tool.image(image));
}

void TestFlasherService::core_check_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("installed");
    QTest::newRow("listed") << QStringList{"out ID  Installed  Name\\n",
                                           "out arduino:avr 1.8.6 Arduino AVR Boards\\n"}
                            << true;
    // The check looks for the core's name as a plain part of the text, not as a column or a whole
    // word.
    QTest::newRow("anywhere in the text") << QStringList{"out xarduino:avrx"} << true;
    QTest::newRow("not listed") << QStringList{"out No platforms installed.\\n"} << false;
    // Unlike a streamed run, where both outputs arrive as one, the check reads standard output
    // alone.
    QTest::newRow("only on the error output") << QStringList{"err arduino:avr\\n"} << false;
    // One invalid byte makes the whole answer count as "not installed", although the name stands
    // before it. Streamed lines would get a U+FFFD instead.
    QTest::newRow("listed but undecodable") << QStringList{"out arduino:avr \\xff\\n"} << false;
    QTest::newRow("listed but failing") << QStringList{"out arduino:avr\\n", "exit 1"} << false;
    QTest::newRow("listed but crashing") << QStringList{"out arduino:avr\\n", "crash"} << false;
    QTest::newRow("tool removed") << QStringList{"remove"} << false;
}

void TestFlasherService::core_check() {
    QFETCH(QStringList, script);
    QFETCH(bool, installed);
    StandinTool tool;
    const FlasherService service;
    // Done after the service is built, since its constructor needs the tool. The script name
    // "core-list" belongs to the command "core list", just as "core-install" does to "core
    // install".
    if (script == QStringList{"remove"})
        tool.remove_tool();
    else
        tool.script(QStringLiteral("core-list"), script);
    StdoutCapture out;
    // Every kind of failure has to come back as a plain false; an exception would leave this slot
    // and fail the test.
    QCOMPARE(service.is_core_installed(), installed);
    QCOMPARE(out.text(), QString());
}

void TestFlasherService::stop_kills_a_waiting_tool() {
    StandinTool tool;
    tool.add_firmware();
    // The tool waits for a go-ahead that never comes, with a child that would go on holding the
    // port.
    tool.script(QStringLiteral("upload"),
                {"pid", "child", "out started\\n", "wait never", "exit 0"});
    const FlasherService service;
    std::stop_source stop;
    QStringList lines;
    try {
        service.flash_firmware(
            kPort, QStringLiteral("arduino:avr:mega"),
            [&](const QString& line) {
                lines.append(line);
                // The stop is requested from inside the sink while the tool is still running. The
                // script's "pid" and "child" steps come before this line, so both processes are on
                // record by the time they are to be killed.
                if (line == QLatin1String("started"))
                    stop.request_stop();
            },
            stop.get_token());
        QFAIL("the upload ended normally");
    } catch (const ToolStoppedError& e) {
        QCOMPARE(lines.last(), QStringLiteral("Error during flashing: ") + e.message());
    }
    // Without a recorded pid, a "not running" answer would prove nothing, so its presence is
    // checked first.
    QVERIFY(tool.pid().has_value());
    // Checked at once, without a retry: the tool must be gone by the time flash_firmware throws.
    // Its child gets up to five seconds to disappear.
    QVERIFY(!tool.still_running());
    QVERIFY(tool.child_pid().has_value());
    QTRY_VERIFY_WITH_TIMEOUT(!tool.child_running(), 5000);
    // A stop requested before the run starts no tool.
    QVERIFY(!service.is_core_installed(stop.get_token()));
    // The one call is the upload. A stop source stays requested for good, so the check above got a
    // token that was already stopped and had to answer false without starting the tool.
    QCOMPARE(tool.calls().size(), 1);
}

// Supplies main() with a QCoreApplication and no GUI. The .moc file is included after it because
// the Q_OBJECT class is defined in this source file, and the generated code needs the full class
// before it.
QTEST_GUILESS_MAIN(TestFlasherService)
#include "tst_flasher_service.moc"

// The action executor on a real X server (run under xvfb-run): key combinations and media keys
// as our own hook sees them, typed text in a real line edit, real screenshots, and a macro typing
// on its own thread.
#include "services/action_executor.h"
#include "support/action_helpers.h"
#include "support/key_event_probe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// One executor and one event probe serve the whole class, so a key left held, or an event still on
// its way, would spill from one test into the next. Hence the pattern in the key tests: execute,
// wait for the expected number of events, let late ones settle, compare the whole trace, and check
// that no key is still held.
class TestActionExecutorX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_probe.start(); }
    void cleanupTestCase() { m_probe.stop(); }
    // Runs before each data row as well as before each plain test, so a trace does not begin with
    // events recorded for the row before.
    void init() { m_probe.clear(); }

    // Three keys give six events, pressed in the written order and released in reverse. The pauses
    // run inside execute(), so timing the call measures them: (3 + 1) x 50 = 200 ms, checked
    // against 195.
    void a_combination_is_pressed_in_order_with_its_pauses() {
        QElapsedTimer timer;
        timer.start();
        m_executor.execute(make(ActionType::KEYSTROKE, {{"keys", "Ctrl+Shift+C"}}));
        const qint64 took = timer.elapsed();
        QVERIFY(m_probe.wait_for(6));
        const auto events = m_probe.events();
        QCOMPARE(KeyEventProbe::describe(events),
                 QStringLiteral("+Ctrl_L +Shift_L +c -c -Shift_L -Ctrl_L"));
        // 50 ms after each press; the releases follow one another at once.
        using std::chrono::milliseconds;
        // Covers the gaps from first to second press, from second to third, and from third press
        // to first release. The trace compared above proves that events[0] to events[3] exist. The
        // bound of 40 ms sits 10 below the nominal pause.
        for (int i = 1; i < 4; ++i)
            QVERIFY2(events[i].at - events[i - 1].at >= milliseconds(40),
                     qPrintable(QString::number(i)));
        // (n + 1) x 50 ms in all: the last pause comes after the releases.
        QVERIFY2(took >= 195, qPrintable(QString::number(took)));
        QVERIFY(KeyEventProbe::keys_held().isEmpty());
    }

    // In seen, + is a press and - a release, with one blank between events. combination_texts()
    // counts those blanks, so a row must not contain any other.
    void combination_texts_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("seen");
        QTest::newRow("lower case") << "ctrl+c"
                                    << "+Ctrl_L +c -c -Ctrl_L";
        QTest::newRow("blanks around names") << " Ctrl + C "
                                             << "+Ctrl_L +c -c -Ctrl_L";
        QTest::newRow("mixed case") << "CTRL+c"
                                    << "+Ctrl_L +c -c -Ctrl_L";
        // The probe names the key and not the character it produces: a shifted a is still reported
        // as a.
        QTest::newRow("shift and a letter") << "Shift+a"
                                            << "+Shift_L +a -a -Shift_L";
        QTest::newRow("one letter") << "a"
                                    << "+a -a";
        // The plus sign separates names, so the second one adds no key and raises no error; Ctrl
        // alone is tapped.
        QTest::newRow("plus cannot be written") << "Ctrl++"
                                                << "+Ctrl_L -Ctrl_L";
        QTest::newRow("system key") << "cmd+d"
                                    << "+Cmd_L +d -d -Cmd_L";
        QTest::newRow("alt and function key") << "Alt+F4"
                                              << "+Alt_L +F4 -F4 -Alt_L";
        QTest::newRow("F20 borrows a keycode") << "F20"
                                               << "+F20 -F20";
        QTest::newRow("Print") << "Print"
                               << "+PrintScreen -PrintScreen";
        QTest::newRow("recorded PrintScreen") << "PrintScreen"
                                              << "+PrintScreen -PrintScreen";
        QTest::newRow("recorded Pause") << "Pause"
                                        << "+Pause -Pause";
        QTest::newRow("page up") << "PageUp"
                                 << "+PageUp -PageUp";
        // Media keys nest like modifiers when combined: the first stays down until the second has
        // been released.
        QTest::newRow("media names") << "VolUp+Mute"
                                     << "+VolUp +Mute -Mute -VolUp";
        QTest::newRow("digits and punctuation") << "Ctrl+1+;"
                                                << "+Ctrl_L +1 +; -; -1 -Ctrl_L";
    }
    void combination_texts() {
        QFETCH(QString, keys);
        QFETCH(QString, seen);
        m_executor.execute(make(ActionType::KEYSTROKE, {{"keys", keys}}));
        // Blanks plus one is the number of events: "+Ctrl_L +c -c -Ctrl_L" waits for 4, "+a -a"
        // for 2.
        QVERIFY(m_probe.wait_for(int(seen.count(u' ')) + 1));
        // The wait can end at the expected count; this pause lets a surplus event arrive, so that
        // the comparison sees it.
        m_probe.settle(60);
        QCOMPARE(KeyEventProbe::describe(m_probe.events()), seen);
        QVERIFY(KeyEventProbe::keys_held().isEmpty());
    }

    void a_lone_plus_presses_nothing() {
        QElapsedTimer timer;
        timer.start();
        m_executor.execute(make(ActionType::KEYSTROKE, {{"keys", "+"}}));
        // With no key the formula still leaves one pause, (0 + 1) x 50 ms, checked against 45.
        QVERIFY(timer.elapsed() >= 45);
        // There is no event count to wait for when none is expected, so a fixed time has to pass
        // before the trace may be taken as empty.
        m_probe.settle(150);
        QCOMPARE(m_probe.events().size(), 0);
    }

    void a_failing_combination_leaves_no_key_held_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("inner");
        QTest::newRow("F21") << "Ctrl+F21"
                             << "unknown key: 'f21'";
        // PageUp in one word is accepted, as a row further up shows; the inner blank makes it
        // another name. The message quotes the name in lower case.
        QTest::newRow("Page Up") << "Shift+Page Up"
                                 << "unknown key: 'page up'";
    }
    // Ctrl and Shift are valid and come first, yet not even their press may be seen: the bad name
    // has to be found before a key goes down. Zero events is a stricter demand than no key being
    // held.
    void a_failing_combination_leaves_no_key_held() {
        QFETCH(QString, keys);
        QFETCH(QString, inner);
        QCOMPARE(error_of(m_executor, make(ActionType::KEYSTROKE, {{"keys", keys}})),
                 QStringLiteral("Error al ejecutar la acción ActionType.KEYSTROKE: ") + inner);
        m_probe.settle(150);
        QCOMPARE(m_probe.events().size(), 0);
        QVERIFY(KeyEventProbe::keys_held().isEmpty());
    }

    void media_controls_tap_their_keys_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("seen");
        QTest::newRow("play_pause") << "play_pause"
                                    << "+Play -Play";
        QTest::newRow("next_track") << "next_track"
                                    << "+NextTrack -NextTrack";
        QTest::newRow("previous_track") << "previous_track"
                                        << "+PreviousTrack -PreviousTrack";
        QTest::newRow("volume_up") << "volume_up"
                                   << "+VolUp -VolUp";
        QTest::newRow("volume_down") << "volume_down"
                                     << "+VolDown -VolDown";
        QTest::newRow("mute") << "mute"
                              << "+Mute -Mute";
    }
    void media_controls_tap_their_keys() {
        QFETCH(QString, control);
        QFETCH(QString, seen);
        m_executor.execute(make(ActionType::MEDIA_CONTROL, {{"control", control}}));
        QVERIFY(m_probe.wait_for(2));
        m_probe.settle(60);
        QCOMPARE(KeyEventProbe::describe(m_probe.events()), seen);
    }

    void typed_text_arrives_whole_in_a_line_edit() {
        QLineEdit edit;
        show_focused(edit);
        const QString text = QString::fromUtf8("ñé€ Hola!");
        // Typing happens away from the GUI thread, while the line edit takes its key events on
        // that thread; QTRY_COMPARE below runs the event loop until the text has come in or its
        // time is up.
        run_off_gui_thread([&] {
            m_executor.execute(make(ActionType::WRITE_TEXT, {{"text", text}}));
        });
        QTRY_COMPARE(edit.text(), text);
    }

    // The steps build the text like this: hola, Backspace leaves hol, é gives holé, Home and
    // Shift+End select it, Ctrl+C copies it, End drops the selection and Ctrl+V appends the copy.
    // Without the End step the paste would replace the selected text and leave a single holé.
    void a_macro_types_on_its_own_thread() {
        QLineEdit edit;
        show_focused(edit);
        // Connected before the macro starts, or a quick finish could go uncounted.
        QSignalSpy finished(&m_executor, &ActionExecutor::macro_finished);
        JsonArray steps{
            make(ActionType::WRITE_TEXT, {{"text", "hola"}}).to_dict(),
            make(ActionType::DELAY, {{"delay_ms", 60}}).to_dict(),
            make(ActionType::KEYSTROKE, {{"keys", "Backspace"}}).to_dict(),
            make(ActionType::WRITE_TEXT, {{"text", QString::fromUtf8("é")}}).to_dict(),
            make(ActionType::KEYSTROKE, {{"keys", "Home"}}).to_dict(),
            make(ActionType::KEYSTROKE, {{"keys", "Shift+End"}}).to_dict(),
            make(ActionType::KEYSTROKE, {{"keys", "Ctrl+C"}}).to_dict(),
            make(ActionType::KEYSTROKE, {{"keys", "End"}}).to_dict(),
            make(ActionType::KEYSTROKE, {{"keys", "Ctrl+V"}}).to_dict(),
        };
        m_executor.execute(make(ActionType::MACRO, {{"steps", steps}}));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        // The end of the macro does not prove that the line edit has handled the last key events,
        // so the text is polled as well.
        QTRY_COMPARE(edit.text(), QString::fromUtf8("holéholé"));
    }

    void a_screenshot_is_a_png_of_the_first_monitor() {
        QTemporaryDir dir;
        // Neither shots nor new exists yet, so the capture has to make both. The setting names a
        // folder; the file name is the executor's own.
        const QString folder = dir.filePath(QStringLiteral("shots/new"));
        m_executor.execute(make(ActionType::SCREENSHOT, {{"path", folder}}));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        static const QRegularExpression name(
            QStringLiteral("^screenshot-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.png$"));
        QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));
        QImageReader reader(QDir(folder).filePath(files.first()));
        QCOMPARE(reader.format(), QByteArray("png"));
        // The first monitor whole, at the size the display reports for it.
        const QScreen* screen = QGuiApplication::screens().value(0);
        QVERIFY(screen);
        // Screen geometry is in device-independent pixels and the image in physical ones: a 640 x
        // 400 geometry at ratio 2 calls for a 1280 x 800 file.
        QCOMPARE(reader.size(), screen->geometry().size() * screen->devicePixelRatio());
    }

    void screenshots_within_one_second_keep_their_own_files() {
        QTemporaryDir dir;
        // Three captures in a row; retried when they happen to straddle a second.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Each attempt gets its own folder, so files of an earlier one do not upset the count
            // of three.
            QDir folder(dir.filePath(QString::number(attempt)));
            for (int i = 0; i < 3; ++i)
                m_executor.execute(make(ActionType::SCREENSHOT, {{"path", folder.path()}}));
            // In name order '-' comes before '.', which puts the unnumbered file last.
            QStringList files = folder.entryList(QDir::Files, QDir::Name);
            QCOMPARE(files.size(), 3);
            // "screenshot-" is 11 characters long and a stamp of the form YYYY-MM-DD_hh-mm-ss is
            // 19.
            const QString stamp = files.first().mid(11, 19);
            // Stamps sort by time, so when the last name carries the stamp of the first, the
            // middle one does too.
            if (!files.at(2).contains(stamp))
                continue;
            QCOMPARE(files, (QStringList{QStringLiteral("screenshot-%1-1.png").arg(stamp),
                                         QStringLiteral("screenshot-%1-2.png").arg(stamp),
                                         QStringLiteral("screenshot-%1.png").arg(stamp)}));
            return;
        }
        QFAIL("captures never fell within one second");
    }

private:
    ActionExecutor m_executor;
    KeyEventProbe m_probe;
};

// QTEST_MAIN sets up a QApplication here, which the line edits and the screen list need.
QTEST_MAIN(TestActionExecutorX11)
#include "tst_action_executor_x11.moc"

// The action executor without an X server (offscreen): every action type's rules, its error
// texts, real child processes, and macros on their own thread. The keyboard is a recording fake
// only where a real one cannot show the case (a press that fails half-way); the X11 tests drive
// the real one.
#include "platform/desktop_error.h"
#include "platform/posix/posix_process_launcher.h"
#include "platform/qt/qt_url_opener.h"
#include "platform/x11/x11_screen_capture.h"
#include "services/action_executor.h"
#include "support/action_helpers.h"
#include "support/log_capture.h"
#include "support/stdout_capture.h"
#include "workers/macro_worker.h"

#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <mutex>

using platform::InjectKey;

namespace {

// Category the log checks filter by. It has to equal the one the executor logs under, or the
// cut-off tests find no warnings at all.
const QString kCategory = QStringLiteral("velmora.services.action_executor");

// Records presses and releases ("+Ctrl", "-c") and can fail the n-th press. The record outlives
// the keyboard, which the executor owns.
struct KeyRecord {
    // Guards ops, threads and presses: a macro presses keys on its own thread while the test
    // thread reads the log.
    std::mutex mutex;
    QStringList ops;
    QList<QThread*> threads;
    // Counts press attempts from 1, a failing one included. With fail_on_press at 3 the third
    // press throws; the default of -1 matches no count, so no press fails.
    int presses = 0;
    int fail_on_press = -1;
    // While set, a press hangs (sleeping, so a forced termination can end it) and ignores any
    // stop request: a step that only a forced termination ends.
    std::atomic_bool hang_presses{false};
    // How long each call of type() takes, to stand for a slow, long text.
    std::atomic_int type_ms{0};

    // Joins the record with blanks under the lock and returns a copy, for example "+Ctrl +c -c
    // -Ctrl". It is empty when nothing was sent. Typed text may hold blanks itself, so an entry
    // cannot be told from its neighbour by splitting at blanks.
    QString log() {
        std::lock_guard lock(mutex);
        return ops.join(QLatin1Char(' '));
    }
};

// Stands in for the keyboard and turns each call into an entry of the shared record. Its calls may
// come from the test thread or from a macro's thread, so each one that touches the record takes
// the lock for itself.
class RecordingKeyboard : public platform::KeyboardInjector {
public:
    explicit RecordingKeyboard(std::shared_ptr<KeyRecord> record) : r(std::move(record)) {}
    void press(const InjectKey& key) override {
        // The hang comes before the lock. A press that hung while holding the mutex would block
        // log() on the test thread as well.
        while (r->hang_presses)
            QThread::msleep(5);
        std::lock_guard lock(r->mutex);
        r->threads.append(QThread::currentThread());
        // Throws before the entry is added, so a failed press leaves no "+" in the log. The
        // calling thread is already noted by then, and the lock is released as the exception
        // leaves.
        if (++r->presses == r->fail_on_press)
            throw platform::DesktopError(QStringLiteral("the keyboard went away"));
        r->ops.append(QLatin1Char('+') + key.text());
    }
    void release(const InjectKey& key) override {
        std::lock_guard lock(r->mutex);
        r->ops.append(QLatin1Char('-') + key.text());
    }
    // Goes through press() and release(), so a tap counts as a press and can fail or hang like
    // one; if the press throws, no release follows. It must not take the lock itself, since the
    // mutex is not recursive.
    void tap(const InjectKey& key) override {
        press(key);
        release(key);
    }
    void type(const QString& text) override {
        // Sleeps before taking the lock, so the test can read the log while a slow text is under
        // way. Each call adds one entry, which shows how the executor divides a text.
        if (const int ms = r->type_ms.load())
            QThread::msleep(ms);
        std::lock_guard lock(r->mutex);
        r->ops.append(QStringLiteral("type:") + text);
    }

private:
    // Shared with the test, which can therefore still read the log after the executor and this
    // keyboard are destroyed.
    std::shared_ptr<KeyRecord> r;
};

// Receives the addresses that would otherwise go to the desktop's browser. QDesktopServices calls
// handle() by its name, so it has to stay a slot that takes a QUrl.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl& url) { urls.append(url); }
};

// Macro steps travel inside the parameters as JSON, so a step is built as an Action and then
// turned into its dictionary form.
JsonObject step(ActionType type, JsonObject params = {}) {
    return make(type, std::move(params)).to_dict();
}

// The opening that the executor's errors share. For KEYSTROKE it gives "Error al ejecutar la
// acción ActionType.KEYSTROKE: ", and the tests append the inner cause.
QString prefix(ActionType type) {
    return QStringLiteral("Error al ejecutar la acción ActionType.%1: ").arg(enum_name(type));
}

} // namespace

// Drives the executor from outside, through execute(), its signals, its log and its printed
// output. Qt Test calls init() and cleanup() around each test function and each data row, so no
// row sees keys or macros left by another. Tests of plain actions check the error text and the key
// record at once; macro tests must let this thread serve events, because progress and clean-up
// arrive from another thread.
class TestActionExecutor : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first init(). The screenshot tests and no_display_fails_clearly() rely
    // on it too: their expected errors say that DISPLAY is not set.
    void initTestCase() {
        // Offscreen: whatever session the developer runs in, no key may reach it.
        qunsetenv("DISPLAY");
    }

    // Builds a new record and a new executor for each row. The screen, address and process
    // facilities are the real ones, so those tests exercise the desktop code as well; the keyboard
    // alone is replaced. The executor takes ownership of the whole set.
    void init() {
        m_keyboard = std::make_shared<KeyRecord>();
        platform::DesktopFacilities f;
        f.keyboard = std::make_unique<RecordingKeyboard>(m_keyboard);
        f.screen = std::make_unique<platform::x11::X11ScreenCapture>();
        f.urls = std::make_unique<platform::QtUrlOpener>();
        f.processes = std::make_unique<platform::posix::PosixProcessLauncher>();
        m_executor = std::make_unique<ActionExecutor>(std::move(f));
    }
    // Destroys the executor, which also ends a macro that still runs. After the test that resets
    // it itself this does nothing. The record stays until the next init() replaces it.
    void cleanup() { m_executor.reset(); }

    // Compares names and order, so adding, renaming or moving a row of the key table means
    // changing this list too.
    void key_table_has_its_rows_in_order_and_accepts_the_recorder_names() {
        QStringList names;
        for (const auto& [name, key] : ActionExecutor::_build_key_map())
            names.append(name);
        QStringList expected{"CTRL",     "SHIFT",     "ALT",    "CMD",    "ENTER", "ESC", "TAB",
                             "SPACE",    "BACKSPACE", "DELETE", "INSERT", "HOME",  "END", "PAGEUP",
                             "PAGEDOWN", "LEFT",      "RIGHT",  "UP",     "DOWN"};
        for (int n = 1; n <= 20; ++n)
            expected.append(QStringLiteral("F%1").arg(n));
        expected += QStringList{"PLAY",       "MUTE", "VOLUP", "VOLDOWN",     "NUMLOCK", "CAPSLOCK",
                                "SCROLLLOCK", "MENU", "PRINT", "PRINTSCREEN", "PAUSE"};
        QCOMPARE(names, expected);
        // 19 names up to DOWN, 20 function keys and 11 more make 50, so the executor's own map has
        // one entry for each row of the table.
        QCOMPARE(m_executor->key_map().size(), 50);
    }

    void device_only_types_are_refused_data() {
        QTest::addColumn<ActionType>("type");
        QTest::newRow("LAYER") << ActionType::LAYER;
        QTest::newRow("MOUSE_CLICK") << ActionType::MOUSE_CLICK;
        QTest::newRow("MOUSE_MOVE") << ActionType::MOUSE_MOVE;
        QTest::newRow("QUANTUM") << ActionType::QUANTUM;
    }
    // The same parameter goes to each row, whatever the type expects. The type's name appears
    // twice in the text: once in the common prefix and once in the refusal.
    void device_only_types_are_refused() {
        QFETCH(ActionType, type);
        QCOMPARE(error_of(*m_executor, make(type, {{"layer_target", 1}})),
                 prefix(type) +
                     QStringLiteral("Acción no reconocida o no implementada: "
                                    "ActionType.") +
                     enum_name(type));
    }

    // Absent, empty, null and false parameters mean "nothing to do" here, not an error. The pause
    // differs: an absent delay_ms waits the default 100 ms and a null one is refused, as the tests
    // further down show, while zero and negative values are skipped.
    void an_action_whose_test_fails_does_nothing_data() {
        QTest::addColumn<Action>("action");
        QTest::newRow("NONE") << make(ActionType::NONE, {{"keys", "a"}});
        QTest::newRow("keys absent") << make(ActionType::KEYSTROKE);
        QTest::newRow("keys empty") << make(ActionType::KEYSTROKE, {{"keys", ""}});
        QTest::newRow("keys null") << make(ActionType::KEYSTROKE, {{"keys", nullptr}});
        QTest::newRow("text absent") << make(ActionType::WRITE_TEXT);
        QTest::newRow("text empty") << make(ActionType::WRITE_TEXT, {{"text", ""}});
        QTest::newRow("url absent") << make(ActionType::OPEN_URL);
        QTest::newRow("url empty") << make(ActionType::OPEN_URL, {{"url", ""}});
        QTest::newRow("path absent") << make(ActionType::RUN_PROGRAM);
        QTest::newRow("control absent") << make(ActionType::MEDIA_CONTROL);
        QTest::newRow("control false") << make(ActionType::MEDIA_CONTROL, {{"control", false}});
        QTest::newRow("command absent") << make(ActionType::SYSTEM_COMMAND);
        QTest::newRow("command empty list")
            << make(ActionType::SYSTEM_COMMAND, {{"command", JsonArray{}}});
        QTest::newRow("delay zero") << make(ActionType::DELAY, {{"delay_ms", 0}});
        QTest::newRow("delay negative") << make(ActionType::DELAY, {{"delay_ms", -5}});
    }
    void an_action_whose_test_fails_does_nothing() {
        QFETCH(Action, action);
        UrlSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "handle");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(error_of(*m_executor, action), QString());
        // The limit lies below the default pause of 100 ms, so a zero or negative delay that fell
        // back to the default would be noticed.
        QVERIFY(timer.elapsed() < 50);
        QCOMPARE(m_keyboard->log(), QString());
        QVERIFY(sink.urls.isEmpty());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // Expected texts quote the offending value as JSON: a string keeps its quotes, as in "abc",
    // while 5 and null stand bare. Unknown media values are the exception, since loud is shown
    // without quotes.
    void parameters_of_the_wrong_kind_fail_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("inner");
        QTest::newRow("keys number") << make(ActionType::KEYSTROKE, {{"keys", 5}})
                                     << "el parámetro 'keys' debe ser un texto, no 5";
        QTest::newRow("delay text") << make(ActionType::DELAY, {{"delay_ms", "abc"}})
                                    << "delay_ms debe ser un número, no \"abc\"";
        QTest::newRow("delay null") << make(ActionType::DELAY, {{"delay_ms", nullptr}})
                                    << "delay_ms debe ser un número, no null";
        QTest::newRow("steps text") << make(ActionType::MACRO, {{"steps", "abc"}})
                                    << "steps debe ser una lista de acciones, no \"abc\"";
        QTest::newRow("step number") << make(ActionType::MACRO, {{"steps", JsonArray{1}}})
                                     << "un paso de la macro no es una acción: 1";
        QTest::newRow("unknown media value")
            << make(ActionType::MEDIA_CONTROL, {{"control", "loud"}})
            << "Control de medios desconocido: loud";
        QTest::newRow("media value of another kind")
            << make(ActionType::MEDIA_CONTROL, {{"control", 5}})
            << "Control de medios desconocido: 5";
    }
    // Bad steps are reported under the MACRO prefix, because the list is at fault. A step that
    // fails while running carries its own type's prefix instead, as the failing-step test shows.
    void parameters_of_the_wrong_kind_fail() {
        QFETCH(Action, action);
        QFETCH(QString, inner);
        QCOMPARE(error_of(*m_executor, action), prefix(action.action_type) + inner);
        QCOMPARE(m_keyboard->log(), QString());
    }

    void no_display_fails_clearly() {
        // Construction succeeds without a display; the failure comes from each action that needs
        // the keyboard. The application can therefore start and still run its other actions.
        ActionExecutor real; // the system's own facilities, with no X display
        const QString no_display = QStringLiteral("no X display available (DISPLAY is not set)");
        QCOMPARE(error_of(real, make(ActionType::KEYSTROKE, {{"keys", "Ctrl+C"}})),
                 prefix(ActionType::KEYSTROKE) + no_display);
        QCOMPARE(error_of(real, make(ActionType::WRITE_TEXT, {{"text", "hola"}})),
                 prefix(ActionType::WRITE_TEXT) + no_display);
        QCOMPARE(error_of(real, make(ActionType::MEDIA_CONTROL, {{"control", "mute"}})),
                 prefix(ActionType::MEDIA_CONTROL) + no_display);
    }

    // The unknown name stands after a valid modifier in each row. If keys were looked up and
    // pressed one by one, the modifier would show in the log. The table ends at F20 and knows
    // PAGEUP and DELETE, not "Page Up" or "Del"; the error gives the name in lower case.
    void a_misspelt_key_fails_before_anything_is_pressed_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("inner");
        QTest::newRow("F21 after Ctrl") << "Ctrl+F21"
                                        << "unknown key: 'f21'";
        QTest::newRow("Page Up with a blank") << "Shift+Page Up"
                                              << "unknown key: 'page up'";
        QTest::newRow("unknown last") << "Ctrl+Alt+Del"
                                      << "unknown key: 'del'";
    }
    void a_misspelt_key_fails_before_anything_is_pressed() {
        QFETCH(QString, keys);
        QFETCH(QString, inner);
        QCOMPARE(error_of(*m_executor, make(ActionType::KEYSTROKE, {{"keys", keys}})),
                 prefix(ActionType::KEYSTROKE) + inner);
        QCOMPARE(m_keyboard->log(), QString());
    }

    // Ctrl is press 1, Shift press 2 and C press 3, which throws. C appears neither as pressed nor
    // as released, and the two held keys come up last first, so no modifier stays down on the
    // user's desktop.
    void a_press_that_fails_releases_what_was_pressed_in_reverse() {
        m_keyboard->fail_on_press = 3;
        QCOMPARE(error_of(*m_executor, make(ActionType::KEYSTROKE, {{"keys", "Ctrl+Shift+C"}})),
                 prefix(ActionType::KEYSTROKE) + QStringLiteral("the keyboard went away"));
        QCOMPARE(m_keyboard->log(), QStringLiteral("+Ctrl +Shift -Shift -Ctrl"));
    }

    // Both actions write to one record, so the log shows the first combination fully released
    // before the second begins.
    void recorder_names_replay() {
        QCOMPARE(error_of(*m_executor, make(ActionType::KEYSTROKE, {{"keys", "PrintScreen"}})),
                 QString());
        QCOMPARE(error_of(*m_executor, make(ActionType::KEYSTROKE, {{"keys", "Ctrl+Pause"}})),
                 QString());
        QCOMPARE(m_keyboard->log(),
                 QStringLiteral("+PrintScreen -PrintScreen +Ctrl +Pause -Pause -Ctrl"));
    }

    // Pairs the stored control names with the key that reaches the keyboard. They differ in
    // spelling: volume_up, for instance, becomes VolUp.
    void each_media_member_taps_its_key_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::newRow("play_pause") << "play_pause"
                                    << "Play";
        QTest::newRow("next_track") << "next_track"
                                    << "NextTrack";
        QTest::newRow("previous_track") << "previous_track"
                                        << "PreviousTrack";
        QTest::newRow("volume_up") << "volume_up"
                                   << "VolUp";
        QTest::newRow("volume_down") << "volume_down"
                                     << "VolDown";
        QTest::newRow("mute") << "mute"
                              << "Mute";
    }
    void each_media_member_taps_its_key() {
        QFETCH(QString, control);
        QFETCH(QString, key);
        m_executor->execute(make(ActionType::MEDIA_CONTROL, {{"control", control}}));
        QCOMPARE(m_keyboard->log(), QStringLiteral("+%1 -%1").arg(key));
    }

    void delay_pauses_the_calling_thread_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("at_least_ms");
        QTest::newRow("default") << make(ActionType::DELAY) << 100;
        QTest::newRow("250") << make(ActionType::DELAY, {{"delay_ms", 250}}) << 250;
        // A fraction is accepted. The bound of 120 allows the pause to be cut to whole
        // milliseconds.
        QTest::newRow("fraction") << make(ActionType::DELAY, {{"delay_ms", 120.5}}) << 120;
    }
    // Times execute() itself, so a pause moved to another thread would return early and fail.
    // There is no upper bound, because a busy machine may sleep longer than asked.
    void delay_pauses_the_calling_thread() {
        QFETCH(Action, action);
        QFETCH(int, at_least_ms);
        QElapsedTimer timer;
        timer.start();
        m_executor->execute(action);
        QVERIFY2(timer.elapsed() >= at_least_ms, qPrintable(QString::number(timer.elapsed())));
    }

    void web_address_gets_a_scheme_only_when_it_lacks_one_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        QTest::newRow("bare") << "example.com/a?b=1"
                              << "https://example.com/a?b=1";
        QTest::newRow("https") << "https://example.com"
                               << "https://example.com";
        QTest::newRow("http") << "http://example.com"
                              << "http://example.com";
        QTest::newRow("upper-case scheme") << "HTTP://example.com"
                                           << "https://HTTP://example.com";
    }
    void web_address_gets_a_scheme_only_when_it_lacks_one() {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        UrlSink sink;
        // Both schemes need the handler, because the http row keeps its own scheme and would
        // otherwise reach the desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "handle");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &sink, "handle");
        m_executor->execute(make(ActionType::OPEN_URL, {{"url", url}}));
        // Handlers are removed before the comparisons: QCOMPARE returns from the function when it
        // fails, and the lines after it would not run.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(sink.urls.size(), 1);
        QCOMPARE(sink.urls.first(), QUrl(opened));
    }

    void a_program_is_started_and_not_awaited() {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("tool"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script waits half a second and then creates its own path plus ".done". The file's
        // absence right after execute() shows that the call did not wait, and its later appearance
        // shows that the program really ran.
        f.write("#!/bin/sh\nsleep 0.5\ntouch \"$0.done\"\n");
        // Closing writes out the buffered text and ends the write access; Linux refuses to execute
        // a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_executor->execute(make(ActionType::RUN_PROGRAM, {{"path", script}}));
        QVERIFY(!QFile::exists(script + QStringLiteral(".done")));
        // Waiting here also keeps the temporary folder alive until the script has finished with
        // it.
        QTRY_VERIFY(QFile::exists(script + QStringLiteral(".done")));

        // The whole text names the program: no splitting into arguments.
        QCOMPARE(error_of(*m_executor, make(ActionType::RUN_PROGRAM, {{"path", "/bin/echo hi"}})),
                 prefix(ActionType::RUN_PROGRAM) +
                     QStringLiteral("No such file or directory: '/bin/echo hi'"));
    }

    // Covers which output becomes the message and how the command line is split into words. In the
    // rows with "$1", the word sh after the script becomes $0, so the last word is what the child
    // prints back unchanged.
    void a_failing_command_reports_its_output_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        // Standard output holds y, but error output is preferred and trimmed: "  x " becomes x.
        QTest::newRow("error output wins") << "sh -c 'echo y; echo \"  x \" >&2; exit 1'"
                                           << "x";
        QTest::newRow("standard output when no error output")
            << "sh -c 'printf \"\\n y\\n\"; exit 4'"
            << "y";
        QTest::newRow("both empty") << "false"
                                    << "";
        // The octal bytes 377 and 376 cannot occur in UTF-8, so they are dropped and the letters
        // around them join to "ok".
        QTest::newRow("undecodable bytes are dropped")
            << "sh -c \"printf 'o\\377k\\376' >&2; exit 2\""
            << "ok";
        // Outside quotes a backslash is removed and the character after it is kept, which turns
        // C:\Users\ana into C:Usersana. The next row shows that double quotes preserve the path.
        QTest::newRow("unquoted backslashes are escapes")
            << "sh -c 'printf %s \"$1\" >&2; exit 1' sh C:\\Users\\ana"
            << "C:Usersana";
        QTest::newRow("double quotes keep backslashes")
            << "sh -c 'printf %s \"$1\" >&2; exit 1' sh \"C:\\Users\\ana\""
            << "C:\\Users\\ana";
        QTest::newRow("no shell expands anything")
            << "sh -c 'printf %s \"$1\" >&2; exit 1' sh $HOME;*"
            << "$HOME;*";
    }
    void a_failing_command_reports_its_output() {
        QFETCH(QString, command);
        QFETCH(QString, message);
        // Both values go in through one arg() call, so a place marker inside the command text
        // would not be filled by the message.
        QCOMPARE(error_of(*m_executor, make(ActionType::SYSTEM_COMMAND, {{"command", command}})),
                 prefix(ActionType::SYSTEM_COMMAND) +
                     QStringLiteral("El comando '%1' falló:\n\n%2").arg(command, message));
    }

    // Three stages can fail: splitting the text, finding a program name and starting it. Blank
    // text yields no word at all, while '' yields one empty word, hence their different messages.
    // A failed start names the program without its arguments.
    void commands_that_cannot_run_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("inner");
        QTest::newRow("blank") << "   "
                               << "El comando está vacío.";
        QTest::newRow("only empty quotes") << "''"
                                           << "No such file or directory: ''";
        QTest::newRow("unbalanced") << "echo 'x"
                                    << "No closing quotation";
        QTest::newRow("missing program")
            << "velmora-no-such-program --x"
            << "cannot start 'velmora-no-such-program': execvp: No such file or directory";
        // Without a shell a shell built-in is no program.
        QTest::newRow("shell built-in") << "cd /tmp"
                                        << "cannot start 'cd': execvp: No such file or directory";
    }
    void commands_that_cannot_run() {
        QFETCH(QString, command);
        QFETCH(QString, inner);
        QCOMPARE(error_of(*m_executor, make(ActionType::SYSTEM_COMMAND, {{"command", command}})),
                 prefix(ActionType::SYSTEM_COMMAND) + inner);
    }

    // What the command prints on success is not reported as an error; output matters when the exit
    // code signals failure.
    void a_successful_command_is_silent() {
        QCOMPARE(error_of(*m_executor,
                          make(ActionType::SYSTEM_COMMAND, {{"command", "sh -c 'echo hi'"}})),
                 QString());
    }

    // Running too long is no error for the caller: execute() returns normally and the log alone
    // tells of it.
    void a_command_over_one_second_is_cut_off_with_a_warning() {
        LogCapture logs;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(error_of(*m_executor, make(ActionType::SYSTEM_COMMAND, {{"command", "sleep 5"}})),
                 QString());
        // The sleep would take 5000 ms by itself. Ending below 4000 ms proves the cut, and the
        // lower bound, a little under the 1000 ms limit, proves that the command got its time.
        QVERIFY2(timer.elapsed() >= 900 && timer.elapsed() < 4000,
                 qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(logs.messages(kCategory, QtWarningMsg),
                 QStringList{QStringLiteral(
                     "El comando 'sleep 5' superó el límite de 1000 ms y fue detenido.")});
    }

    // The command contains %1 and %2 literally. Filling the warning with chained arg() calls could
    // replace them, so the expected text is joined with + and must show the command untouched.
    void a_cut_off_command_is_logged_as_written() {
        LogCapture logs;
        const QString command = QStringLiteral("sh -c 'sleep 5; echo %1 %2'");
        QCOMPARE(error_of(*m_executor, make(ActionType::SYSTEM_COMMAND, {{"command", command}})),
                 QString());
        QCOMPARE(logs.messages(kCategory, QtWarningMsg),
                 QStringList{QStringLiteral("El comando '") + command +
                             QStringLiteral("' superó el límite de 1000 ms y fue detenido.")});
    }

    void screenshot_folder_is_made_even_when_the_capture_fails() {
        QTemporaryDir home;
        const QByteArray saved_home = qgetenv("HOME");
        // The default folder is Desktop under HOME, so HOME points to a temporary folder while the
        // action runs. It is put back before the first check, which may leave the function.
        qputenv("HOME", home.path().toLocal8Bit());
        const QString error = error_of(*m_executor, make(ActionType::SCREENSHOT));
        qputenv("HOME", saved_home);
        QCOMPARE(error, prefix(ActionType::SCREENSHOT) +
                            QStringLiteral("No se pudo tomar la captura: no X display available "
                                           "(DISPLAY is not set)"));
        QVERIFY(QDir(home.filePath(QStringLiteral("Desktop"))).exists());

        QTemporaryDir dir;
        const QString nested = dir.filePath(QStringLiteral("a/b/c"));
        // The error is ignored, since the capture fails here as above. What counts is that the
        // missing parents a and a/b are created along with c.
        error_of(*m_executor, make(ActionType::SCREENSHOT, {{"path", nested}}));
        QVERIFY(QDir(nested).exists());
    }

    // The folder is dealt with before the screen: with no display set, these rows still report the
    // folder's problem. An explicit empty path is an error and does not fall back to the default
    // folder. The column holds a JsonValue so that one row can pass a number.
    void screenshot_folder_that_cannot_be_used_fails_data() {
        QTest::addColumn<JsonValue>("path");
        QTest::addColumn<QString>("inner");
        QTest::newRow("empty") << JsonValue("") << "No such file or directory: ''";
        QTest::newRow("a file") << JsonValue("/etc/passwd")
                                << "cannot create the folder '/etc/passwd'";
        QTest::newRow("number") << JsonValue(7) << "el parámetro 'path' debe ser un texto, no 7";
    }
    void screenshot_folder_that_cannot_be_used_fails() {
        QFETCH(JsonValue, path);
        QFETCH(QString, inner);
        QCOMPARE(error_of(*m_executor, make(ActionType::SCREENSHOT, {{"path", path}})),
                 prefix(ActionType::SCREENSHOT) + QStringLiteral("No se pudo tomar la captura: ") +
                     inner);
    }

    // Follows a whole run: the number of steps at the start, one report per step with its position
    // counted from 1 and a short text, then the end. The spies are attached before execute(),
    // since the worker may emit its first signal at once.
    void a_macro_runs_its_steps_on_its_own_thread() {
        QSignalSpy started(m_executor.get(), &ActionExecutor::macro_started);
        QSignalSpy completed(m_executor.get(), &ActionExecutor::step_completed);
        QSignalSpy finished(m_executor.get(), &ActionExecutor::macro_finished);
        QSignalSpy errors(m_executor.get(), &ActionExecutor::macro_error);
        StdoutCapture out;
        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps", JsonArray{step(ActionType::KEYSTROKE, {{"keys", "Ctrl+C"}}),
                                      step(ActionType::DELAY, {{"delay_ms", 20}}),
                                      step(ActionType::WRITE_TEXT, {{"text", "hola"}})}}}));
        QVERIFY(m_executor->macro_thread() != nullptr);
        QVERIFY(m_executor->macro_worker() != nullptr);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toInt(), 3);
        QCOMPARE(completed.count(), 3);
        QCOMPARE(completed.at(0), (QList<QVariant>{1, QStringLiteral("Ctrl+C")}));
        QCOMPARE(completed.at(1), (QList<QVariant>{2, QStringLiteral("20 ms")}));
        QCOMPARE(completed.at(2), (QList<QVariant>{3, QStringLiteral("hola")}));
        QVERIFY(errors.isEmpty());
        QCOMPARE(m_keyboard->log(), QStringLiteral("+Ctrl +c -c -Ctrl type:hola"));
        // None of the presses may come from the test thread, which plays the part of the interface
        // thread.
        QVERIFY(!m_keyboard->threads.contains(QThread::currentThread()));

        // The references are cleared after macro_finished, once this thread serves the events that
        // follow, so the test polls instead of checking at once.
        QTRY_VERIFY(m_executor->macro_thread() == nullptr);
        QVERIFY(m_executor->macro_worker() == nullptr);
        QCOMPARE(out.text(),
                 QStringLiteral("Limpiando referencias del hilo y worker de la macro.\n"));
    }

    // The 300 ms pause keeps the first macro busy when the second arrives. The refusal is printed,
    // not thrown, and the running thread stays in place. An empty key log at the end shows that
    // the second macro's key was not queued for later.
    void a_second_macro_is_refused_while_one_runs() {
        QSignalSpy started(m_executor.get(), &ActionExecutor::macro_started);
        QSignalSpy finished(m_executor.get(), &ActionExecutor::macro_finished);
        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps", JsonArray{step(ActionType::DELAY, {{"delay_ms", 300}})}}}));
        QThread* first = m_executor->macro_thread();
        // Started after the first macro and read before events are served again, so it holds the
        // refusal and not the first run's clean-up line.
        StdoutCapture out;
        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps", JsonArray{step(ActionType::KEYSTROKE, {{"keys", "a"}})}}}));
        QCOMPARE(out.text(), QStringLiteral("Ya hay una macro en ejecución.\n"));
        QCOMPARE(m_executor->macro_thread(), first);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(started.count(), 1);
        QCOMPARE(m_keyboard->log(), QString());
    }

    void a_failing_step_ends_the_macro_with_an_error_then_finished() {
        QSignalSpy completed(m_executor.get(), &ActionExecutor::step_completed);
        QSignalSpy errors(m_executor.get(), &ActionExecutor::macro_error);
        QList<QString> order;
        // With this object as context the handlers run on the test thread, so the list needs no
        // lock and keeps the order in which the signals arrive.
        connect(m_executor.get(), &ActionExecutor::macro_error, this,
                [&] { order.append(QStringLiteral("error")); });
        connect(m_executor.get(), &ActionExecutor::macro_finished, this,
                [&] { order.append(QStringLiteral("finished")); });
        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps",
                   JsonArray{step(ActionType::KEYSTROKE, {{"keys", "a"}}), step(ActionType::LAYER),
                             step(ActionType::KEYSTROKE, {{"keys", "b"}})}}}));
        QTRY_COMPARE(order, (QList<QString>{"error", "finished"}));
        // The first step completed, LAYER failed and the key b was not pressed: a failure ends the
        // macro without trying the remaining steps.
        QCOMPARE(completed.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 prefix(ActionType::LAYER) +
                     QStringLiteral("Acción no reconocida o no implementada: ActionType.LAYER"));
        QCOMPARE(m_keyboard->log(), QStringLiteral("+a -a"));
    }

    // Absent steps count as an empty list: the run reports 0 steps and still finishes, so
    // listeners that wait for the end are released.
    void a_macro_without_steps_starts_and_finishes() {
        QSignalSpy started(m_executor.get(), &ActionExecutor::macro_started);
        QSignalSpy finished(m_executor.get(), &ActionExecutor::macro_finished);
        m_executor->execute(make(ActionType::MACRO));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(started.first().first().toInt(), 0);
    }

    void stop_macro_ends_even_a_long_pause_promptly() {
        QSignalSpy completed(m_executor.get(), &ActionExecutor::step_completed);
        QSignalSpy finished(m_executor.get(), &ActionExecutor::macro_finished);
        m_executor->stop_macro(); // nothing runs: nothing happens
        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps", JsonArray{step(ActionType::DELAY, {{"delay_ms", 10000}}),
                                      step(ActionType::KEYSTROKE, {{"keys", "a"}})}}}));
        // Gives the worker time to enter the 10-second pause, so that the stop has to interrupt
        // it.
        QTest::qWait(100);
        QElapsedTimer timer;
        timer.start();
        m_executor->stop_macro();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(m_keyboard->log(), QString());
        // The interrupted pause may or may not be reported as completed. Two reports would mean
        // that the keystroke ran as well.
        QVERIFY(completed.count() <= 1);
    }

    // At 20 ms for each call of type(), the stop after 100 ms falls in the middle of 400
    // characters. This works because a macro sends a text in pieces and looks for a stop between
    // them; a single call would record the whole text and fail the size check.
    void stop_macro_ends_a_long_text_without_typing_the_rest() {
        m_keyboard->type_ms = 20;
        QSignalSpy finished(m_executor.get(), &ActionExecutor::macro_finished);
        const QString text(400, QLatin1Char('x'));
        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps", JsonArray{step(ActionType::WRITE_TEXT, {{"text", text}}),
                                      step(ActionType::KEYSTROKE, {{"keys", "a"}})}}}));
        QTest::qWait(100);
        m_executor->stop_macro();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
        // Joins the pieces again: "type:xx type:xx" becomes "xxxx". Removing each blank is
        // harmless because the text itself has none.
        const QString typed = m_keyboard->log().remove(QStringLiteral("type:")).remove(' ');
        QVERIFY2(!typed.isEmpty() && typed.size() < text.size(), qPrintable(typed));
        QVERIFY(!m_keyboard->log().contains(QStringLiteral("+a")));
    }

    void a_text_outside_a_macro_is_typed_whole() {
        const QString text = QString::fromUtf8("Saludos cordiales, Ana \xF0\x9F\x98\x80 \xC3\xB1");
        m_executor->execute(make(ActionType::WRITE_TEXT, {{"text", text}}));
        // Here the text has blanks of its own, so the separator is removed together with the tag,
        // " type:", before the first tag goes. Removing lone blanks would alter the text being
        // compared.
        QCOMPARE(m_keyboard->log().remove(QStringLiteral(" type:")).remove(QStringLiteral("type:")),
                 text);
    }

    // Between the end of a thread and its clean-up, a new macro may already have started. The
    // clean-up must then clear the references of its own run and not those of the newer one.
    void a_late_clean_up_leaves_a_newer_macro_alone() {
        QSignalSpy finished(m_executor.get(), &ActionExecutor::macro_finished);
        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps", JsonArray{step(ActionType::DELAY, {{"delay_ms", 100}})}}}));
        QPointer<QThread> first = m_executor->macro_thread();
        std::atomic_bool worker_done{false};
        connect(
            m_executor->macro_worker(), &MacroWorker::macro_finished, this,
            [&] { worker_done = true; }, Qt::DirectConnection);
        // End the first thread without serving this thread's events: its clean-up then waits in
        // the event queue while the next macro starts.
        while (!worker_done)
            QThread::msleep(5);
        first->quit();
        // Blocks without serving events, so the finished thread object still exists and its
        // clean-up is still pending afterwards.
        QVERIFY(first->wait(5000));
        // Its worker is gone already: stopping must not touch it.
        m_executor->stop_macro();

        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps", JsonArray{step(ActionType::DELAY, {{"delay_ms", 400}})}}}));
        QPointer<QThread> second = m_executor->macro_thread();
        QVERIFY(second != nullptr);
        // The first thread object has not been deleted yet, so the two addresses cannot coincide
        // by reuse.
        QVERIFY(second != first);
        QTest::qWait(100); // serves the first run's clean-up
        // The first thread object is gone, while the second macro, with its 400 ms pause, is still
        // running and must keep its references.
        QVERIFY(first.isNull());
        QCOMPARE(m_executor->macro_thread(), second.data());
        QVERIFY(m_executor->macro_worker() != nullptr);
        m_executor->stop_macro();
        // Counts both runs: the first macro's finished signal arrives as well, after being held
        // back with the other events.
        QTRY_COMPARE(finished.count(), 2);
        QTRY_VERIFY(m_executor->macro_thread() == nullptr);
    }

    void a_worker_ended_by_force_unwinds_without_ending_the_process() {
        // A forced termination unwinds the worker's thread through run() and the executor;
        // nothing on the way may swallow that unwind, or the whole process aborts. (The
        // executor's own macro thread calls run() from its started signal, where Qt holds
        // termination off; an owner that queues run() onto a thread has it on.)
        QThread thread;
        MacroWorker worker(m_executor.get(), {make(ActionType::KEYSTROKE, {{"keys", "a"}}),
                                              make(ActionType::KEYSTROKE, {{"keys", "b"}})});
        worker.moveToThread(&thread);
        QSignalSpy started(&worker, &MacroWorker::macro_started);
        QSignalSpy finished(&worker, &MacroWorker::macro_finished);
        // Set before the thread starts, so that the very first press hangs.
        m_keyboard->hang_presses = true;
        thread.start();
        QMetaObject::invokeMethod(&worker, &MacroWorker::run, Qt::QueuedConnection);
        QTRY_COMPARE(started.count(), 1);
        worker.stop(); // ignored by the hanging step
        thread.quit();
        // The thread must still be running: neither stop() nor quit() can end a step that does not
        // return.
        QVERIFY(!thread.wait(200));
        thread.terminate();
        QVERIFY(thread.wait(5000));
        // The unwind leaves run() before its end, so an owner that terminates the thread cannot
        // count on macro_finished.
        QCOMPARE(finished.count(), 0);

        // The keyboard was let go on the way out: the next combination runs at once.
        m_keyboard->hang_presses = false;
        QCOMPARE(error_of(*m_executor, make(ActionType::KEYSTROKE, {{"keys", "c"}})), QString());
        // The interrupted press of a left no entry, since it hung before recording, and b was not
        // reached.
        QCOMPARE(m_keyboard->log(), QStringLiteral("+c -c"));
    }

    // The destructor has to stop the macro and wait for its thread, because the worker uses the
    // executor and the keyboard it owns.
    void destroying_the_executor_ends_a_running_macro_first() {
        QSignalSpy started(m_executor.get(), &ActionExecutor::macro_started);
        m_executor->execute(
            make(ActionType::MACRO,
                 {{"steps", JsonArray{step(ActionType::DELAY, {{"delay_ms", 10000}}),
                                      step(ActionType::KEYSTROKE, {{"keys", "a"}})}}}));
        QTRY_COMPARE(started.count(), 1);
        QElapsedTimer timer;
        timer.start();
        m_executor.reset();
        // Well below the 10-second pause, so the destructor interrupts the step and does not sit
        // it out.
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(m_keyboard->log(), QString());
    }

private:
    // Replaced by init() for each row; a test may reset it early to examine destruction.
    std::unique_ptr<ActionExecutor> m_executor;
    // The test's own hold on the record: it sets the failure, hang and delay switches here and
    // reads the log after the executor is gone.
    std::shared_ptr<KeyRecord> m_keyboard;
};

// The generated moc file is included after this line because UrlSink and TestActionExecutor
// declare Q_OBJECT in a source file, not in a header.
QTEST_MAIN(TestActionExecutor)
#include "tst_action_executor.moc"

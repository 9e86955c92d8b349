// The macro recorder's logic, driven by a scripted keyboard hook and a scripted clock: the
// naming rules and tables, combinations, the text buffer and its idle flush, pause steps, Esc,
// start-up failure and repeated runs. The real hook is in tst_macro_recorder_x11.
#include "platform/desktop_error.h"
#include "support/log_capture.h"
#include "support/worker_thread.h"
#include "workers/macro_recorder_worker.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using platform::HookKey;
using platform::NamedKey;

namespace {

// Captured log lines are filtered by this category, so messages from elsewhere do not disturb the
// exact comparisons.
const QString kCategory = QStringLiteral("velmora.workers.macro_recorder_worker");

// What the test drives: the callbacks of the hook that is listening now.
struct HookScript {
    std::mutex mutex;
    platform::KeyboardHook::Callbacks callbacks;
    bool listening = false;
    std::atomic_int starts{0};
    bool fail_start = false;
    class ScriptedHook* current = nullptr;
};

// Stands in for the system's keyboard hook: its thread receives no keys, it just sleeps until
// stop() and then reports the end, so that run() has a live listener to wait for.
class ScriptedHook : public platform::KeyboardHook {
public:
    explicit ScriptedHook(std::shared_ptr<HookScript> script) : m_script(std::move(script)) {}
    // The thread must be joined before its members go, since destroying a joinable std::thread
    // ends the process. The shared pointer is cleared only if it still names this hook, because a
    // later one may have taken its place.
    ~ScriptedHook() override {
        stop();
        wait();
        std::lock_guard lock(m_script->mutex);
        if (m_script->current == this)
            m_script->current = nullptr;
    }
    void start(Callbacks callbacks) override {
        // Throws before any shared state changes, so a failed start leaves no callbacks, no thread
        // and no count behind.
        if (m_script->fail_start)
            throw platform::DesktopError(QStringLiteral("no X display available"));
        {
            std::lock_guard lock(m_script->mutex);
            m_script->callbacks = callbacks;
            m_script->listening = true;
            m_script->current = this;
        }
        // on_finished is copied into the thread, so the call at the end does not depend on the
        // shared callbacks, which a later start may replace.
        m_thread = std::thread([this, on_finished = callbacks.on_finished] {
            std::unique_lock lock(m_mutex);
            // The predicate covers a stop() that comes before this thread reaches the wait: m_stop
            // is already true and the wait returns at once.
            m_cv.wait(lock, [this] { return m_stop; });
            // Released first so that the hook's own mutex and the script's are not held together.
            lock.unlock();
            {
                std::lock_guard script_lock(m_script->mutex);
                // Cleared before on_finished, so once the recorder hears of the end, deliver()
                // already drops further keys.
                m_script->listening = false;
            }
            if (on_finished)
                on_finished();
        });
        // Counted last: when the test sees the new number, the callbacks are stored and listening
        // is set, so no key it sends is lost for being early.
        ++m_script->starts;
    }
    void stop() override {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
    }
    void wait() override {
        // Makes a second wait() harmless, as when the destructor follows an explicit one, and
        // covers a hook that was never started.
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::shared_ptr<HookScript> m_script;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
};

HookKey plain(const QString& c, std::optional<int> vk = std::nullopt, int code = 0) {
    return HookKey::plain(c, vk, code);
}

// Builds a letter key with the virtual key code of its upper-case form: 'h' gets 72, the code of
// 'H', whichever case the character has.
HookKey letter(char c) {
    return plain(QString(QLatin1Char(c)), int(QChar(QLatin1Char(c)).toUpper().unicode()));
}

// Turns a step into a short string, so a whole recording can be compared as one list and a
// mismatch is readable in the test's output.
QString describe(const Action& a) {
    const JsonObject& p = a.parameters;
    switch (a.action_type) {
    case ActionType::KEYSTROKE:
        return QStringLiteral("keys:") + p.value(QStringLiteral("keys")).to_string();
    case ActionType::WRITE_TEXT:
        return QStringLiteral("text:") + p.value(QStringLiteral("text")).to_string();
    case ActionType::DELAY:
        return QStringLiteral("delay:%1").arg(p.value(QStringLiteral("delay_ms")).to_integer());
    default:
        return QStringLiteral("other");
    }
}

} // namespace

// Lets a HookKey be stored in a test data column and fetched again.
Q_DECLARE_METATYPE(platform::HookKey)

class TestMacroRecorderWorker : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a new worker on an idle thread. run() is not tied to the thread's start, so a
    // test can leave it out, or call it twice. The scripted clock counts in seconds and stands at
    // 100.0 when a recording begins.
    void init() {
        m_script = std::make_shared<HookScript>();
        m_time = 100.0;
        m_log.clear();
        // The factory holds its own reference to the script, so a hook can outlive the test's
        // pointer. The clock is read from other threads, hence the atomic.
        m_worker = std::make_unique<MacroRecorderWorker>(
            [script = m_script] { return std::make_unique<ScriptedHook>(script); },
            [this] { return m_time.load(); });
        // The worker moves to another thread below, but the connection type is settled at each
        // emission. Steps emitted there are queued to this thread, so m_log needs no lock.
        connect(m_worker.get(), &MacroRecorderWorker::step_recorded, this,
                [this](const Action& a) { m_log.append(describe(a)); });
        connect(m_worker.get(), &MacroRecorderWorker::finished, this,
                [this] { m_log.append(QStringLiteral("finished")); });
        m_thread = std::make_unique<QThread>();
        m_worker->moveToThread(m_thread.get());
        m_thread->start();
    }
    void cleanup() { QVERIFY(end_worker_thread(m_worker, m_thread)); }

    void tables_have_their_rows() {
        QCOMPARE(m_worker->MODIFIER_MAP.size(), 12);
        QCOMPARE(KEY_NAME_MAP().size(), 40);
        // 62 is 10 digits, 26 letters, 10 keypad digits, 5 keypad operators and 11 punctuation
        // keys (186 to 192 and 219 to 222).
        QCOMPARE(VK_CODE_MAP().size(), 62);
        QCOMPARE(KEY_NAME_MAP().value(NamedKey::PrintScreen), QStringLiteral("PrintScreen"));
        QCOMPARE(KEY_NAME_MAP().value(NamedKey::F20), QStringLiteral("F20"));
        QVERIFY(!KEY_NAME_MAP().contains(NamedKey::F21));
        QCOMPARE(m_worker->MODIFIER_MAP.value(NamedKey::CmdR), QStringLiteral("Cmd"));
        QVERIFY(!m_worker->MODIFIER_MAP.contains(NamedKey::AltGr));
    }

    void virtual_key_codes_data() {
        QTest::addColumn<int>("vk");
        QTest::addColumn<QString>("character");
        QTest::newRow("0") << 48 << "0";
        QTest::newRow("9") << 57 << "9";
        QTest::newRow("A") << 65 << "A";
        QTest::newRow("Z") << 90 << "Z";
        QTest::newRow("keypad 0") << 96 << "0";
        QTest::newRow("keypad 9") << 105 << "9";
        QTest::newRow("multiply") << 106 << "*";
        QTest::newRow("add") << 107 << "+";
        QTest::newRow("separator has none") << 108 << "";
        QTest::newRow("subtract") << 109 << "-";
        QTest::newRow("decimal") << 110 << ".";
        QTest::newRow("divide") << 111 << "/";
        QTest::newRow("186") << 186 << ";";
        QTest::newRow("187") << 187 << "=";
        QTest::newRow("188") << 188 << ",";
        QTest::newRow("189") << 189 << "-";
        QTest::newRow("190") << 190 << ".";
        QTest::newRow("191") << 191 << "/";
        QTest::newRow("192") << 192 << "`";
        QTest::newRow("219") << 219 << "[";
        QTest::newRow("220") << 220 << "\\";
        QTest::newRow("221") << 221 << "]";
        QTest::newRow("222") << 222 << "'";
        QTest::newRow("F1 has none") << 112 << "";
    }
    void virtual_key_codes() {
        QFETCH(int, vk);
        QFETCH(QString, character);
        // A code without a row gives a null string, which compares equal to the empty string in
        // the data.
        QCOMPARE(VK_CODE_MAP().value(vk), character);
    }

    // The printable ASCII character names the key first, then the virtual key code, then the key's
    // text form. So "ñ" with code 192 becomes "`", while "ñ" without a code becomes "Ñ", and a key
    // with neither shows its raw code.
    void a_key_with_a_modifier_is_named_by_the_rules_data() {
        QTest::addColumn<HookKey>("key");
        QTest::addColumn<QString>("keys");
        QTest::newRow("control character: from vk") << plain("\x03", 67) << "Ctrl+C";
        QTest::newRow("printable: upper-cased") << plain("c", 67) << "Ctrl+C";
        QTest::newRow("punctuation") << plain(";", 186) << "Ctrl+;";
        QTest::newRow("no character: from vk") << plain("", 186) << "Ctrl+;";
        QTest::newRow("keypad plus") << plain("+", 107) << "Ctrl++";
        QTest::newRow("beyond ascii with vk") << plain(QString::fromUtf8("ñ"), 192) << "Ctrl+`";
        QTest::newRow("beyond ascii: text form")
            << plain(QString::fromUtf8("ñ")) << QString::fromUtf8("Ctrl+Ñ");
        QTest::newRow("nothing known: text form")
            << plain("", std::nullopt, 200) << "Ctrl+<code 200>";
        QTest::newRow("named key") << HookKey::of(NamedKey::PageUp) << "Ctrl+PageUp";
        QTest::newRow("function key") << HookKey::of(NamedKey::F5) << "Ctrl+F5";
        QTest::newRow("media key") << HookKey::of(NamedKey::MediaMute) << "Ctrl+Mute";
        QTest::newRow("menu key") << HookKey::of(NamedKey::Menu) << "Ctrl+Menu";
    }
    void a_key_with_a_modifier_is_named_by_the_rules() {
        QFETCH(HookKey, key);
        QFETCH(QString, keys);
        start_recording();
        // 10 ms after the start stays below the pause limit, so no delay step comes before the
        // combination.
        at(100.01, [&] {
            press(HookKey::of(NamedKey::CtrlL));
            press(key);
            release(key);
            release(HookKey::of(NamedKey::CtrlL));
        });
        stop_and_wait();
        QCOMPARE(m_log, (QStringList{QStringLiteral("keys:") + keys, "finished"}));
    }

    // The modifiers come out as Ctrl, Shift, Alt, whatever order they were pressed in, and the
    // left and right key of a pair share one name.
    void modifiers_are_ordered_by_rank_and_named_once_data() {
        QTest::addColumn<QList<NamedKey>>("modifiers");
        QTest::addColumn<HookKey>("key");
        QTest::addColumn<QString>("keys");
        QTest::newRow("any order")
            << QList<NamedKey>{NamedKey::AltL, NamedKey::ShiftR, NamedKey::CtrlL} << letter('x')
            << "Ctrl+Shift+Alt+X";
        QTest::newRow("left and right Ctrl")
            << QList<NamedKey>{NamedKey::CtrlL, NamedKey::CtrlR} << letter('a') << "Ctrl+A";
        QTest::newRow("Shift with a letter is no text")
            << QList<NamedKey>{NamedKey::ShiftL} << plain("A", 65) << "Shift+A";
        // 49 is the code of the digit 1, so this row shows that the typed character goes before
        // the code.
        QTest::newRow("Shift with !")
            << QList<NamedKey>{NamedKey::ShiftL} << plain("!", 49) << "Shift+!";
        QTest::newRow("Shift+Tab")
            << QList<NamedKey>{NamedKey::ShiftL} << HookKey::of(NamedKey::Tab) << "Shift+Tab";
        QTest::newRow("Cmd") << QList<NamedKey>{NamedKey::CmdL} << letter('e') << "Cmd+E";
    }
    void modifiers_are_ordered_by_rank_and_named_once() {
        QFETCH(QList<NamedKey>, modifiers);
        QFETCH(HookKey, key);
        QFETCH(QString, keys);
        start_recording();
        at(100.02, [&] {
            for (NamedKey m : modifiers)
                press(HookKey::of(m));
            // The key goes down and up while the modifiers are still held; they are released
            // afterwards and must add no step of their own.
            press(key);
            release(key);
            for (NamedKey m : modifiers)
                release(HookKey::of(m));
        });
        stop_and_wait();
        QCOMPARE(m_log, (QStringList{QStringLiteral("keys:") + keys, "finished"}));
    }

    void keys_that_make_no_step_data() {
        QTest::addColumn<HookKey>("key");
        QTest::newRow("modifier alone") << HookKey::of(NamedKey::ShiftL);
        QTest::newRow("media key alone") << HookKey::of(NamedKey::MediaVolumeUp);
        QTest::newRow("menu key alone") << HookKey::of(NamedKey::Menu);
        // The same key is recorded as Ctrl+C when Ctrl is held; without a modifier a control
        // character is neither text nor a combination, even though its code is known.
        QTest::newRow("control character") << plain("\x03", 67);
    }
    void keys_that_make_no_step() {
        QFETCH(HookKey, key);
        start_recording();
        at(100.01, [&] { tap(key); });
        stop_and_wait();
        QCOMPARE(m_log, QStringList{"finished"});
    }

    void named_keys_record_their_names() {
        start_recording();
        at(100.01, [&] {
            tap(HookKey::of(NamedKey::Tab));
            tap(HookKey::of(NamedKey::Enter));
            tap(HookKey::of(NamedKey::Backspace));
            tap(HookKey::of(NamedKey::PrintScreen));
            tap(HookKey::of(NamedKey::Pause));
            tap(HookKey::of(NamedKey::F20));
        });
        stop_and_wait();
        QCOMPARE(m_log, (QStringList{"keys:Tab", "keys:Enter", "keys:Backspace", "keys:PrintScreen",
                                     "keys:Pause", "keys:F20", "finished"}));
    }

    void typed_text_comes_out_before_the_key_that_follows_it() {
        start_recording();
        // The letters come 20 ms apart, well within the 250 ms idle limit, so they stay in one
        // buffer until Enter pushes it out.
        at(100.02, [&] { tap(letter('h')); });
        at(100.04, [&] { tap(letter('o')); });
        at(100.06, [&] { tap(letter('l')); });
        at(100.08, [&] { tap(letter('a')); });
        at(100.10, [&] { tap(HookKey::of(NamedKey::Enter)); });
        stop_and_wait();
        // The pause step holds the time from the start to the Enter; none between text and key.
        QCOMPARE(m_log, (QStringList{"delay:100", "text:hola", "keys:Enter", "finished"}));
    }

    void words_and_the_space_bar() {
        start_recording();
        at(100.01, [&] {
            tap(letter('a'));
            tap(letter('b'));
            // Space is a named key here, not a character: it flushes "ab", is recorded as a step,
            // and "c" begins a new buffer that the stop flushes.
            tap(HookKey::of(NamedKey::Space));
            tap(letter('c'));
        });
        stop_and_wait();
        QCOMPARE(m_log, (QStringList{"text:ab", "keys:Space", "text:c", "finished"}));
    }

    void an_idle_pause_splits_the_text() {
        start_recording();
        at(100.10, [&] { tap(letter('a')); });
        at(100.20, [&] { tap(letter('b')); });
        // 250 ms after b the buffer goes out by itself, whether or not time is looked at then.
        set_time(100.60);
        // The flush is dated when it was due, not when it was noticed: b at 100.20 plus 250 ms is
        // 100.45, which gives 450 ms although the clock already reads 100.60.
        QTRY_COMPARE(m_log, (QStringList{"delay:450", "text:ab"}));
        at(100.70, [&] { tap(letter('c')); });
        at(101.50, [&] { tap(letter('d')); }); // long after c's idle time
        set_time(102.00);
        QTRY_COMPARE(m_log.size(), 6);
        stop_and_wait();
        // c went out 250 ms after its release (100.95), d 250 ms after its own (101.75).
        QCOMPARE(m_log, (QStringList{"delay:450", "text:ab", "delay:500", "text:c", "delay:800",
                                     "text:d", "finished"}));
    }

    // Repeated presses without a release are what a held key sends. Text is taken at the release,
    // so x counts once, and a and b, released in reverse, come out as "ba".
    void a_held_key_records_once_and_releases_keep_their_order() {
        start_recording();
        at(100.01, [&] {
            press(letter('x'));
            press(letter('x'));
            press(letter('x'));
            release(letter('x'));
            press(letter('a'));
            press(letter('b'));
            release(letter('b'));
            release(letter('a'));
        });
        stop_and_wait();
        QCOMPARE(m_log, (QStringList{"text:xba", "finished"}));
    }

    // A release counts only if its press was seen in the same recording, so letting go of the key
    // that started the recorder adds nothing.
    void a_key_held_before_the_start_records_nothing() {
        start_recording();
        at(100.01, [&] {
            release(HookKey::of(NamedKey::Enter));
            release(letter('q'));
        });
        stop_and_wait();
        QCOMPARE(m_log, QStringList{"finished"});
    }

    // stop() is not called here. The recording ends because a key callback returns false for Esc,
    // upon which deliver() stops the hook.
    void esc_ends_the_recording_after_the_buffered_text() {
        start_recording();
        at(100.01, [&] {
            tap(letter('o'));
            tap(letter('k'));
            press(HookKey::of(NamedKey::Esc));
        });
        at(100.03, [&] { release(HookKey::of(NamedKey::Esc)); });
        // Esc ends the listener: later keys are not seen.
        at(100.04, [&] { tap(letter('z')); });
        QTRY_COMPARE(m_log.size(), 2);
        QCOMPARE(m_log, (QStringList{"text:ok", "finished"}));
        QVERIFY(!m_worker->is_running());
    }

    void pause_steps_start_above_fifty_milliseconds_data() {
        QTest::addColumn<double>("after");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("50 ms") << 0.050 << QStringList{"keys:Enter", "keys:Tab"};
        // A part of a millisecond does not count: 50.9 ms is taken as 50 and makes no pause step,
        // where rounding up to 51 would make one.
        QTest::newRow("50.9 ms") << 0.0509 << QStringList{"keys:Enter", "keys:Tab"};
        QTest::newRow("51 ms") << 0.051 << QStringList{"keys:Enter", "delay:51", "keys:Tab"};
        QTest::newRow("2 s") << 2.0 << QStringList{"keys:Enter", "delay:2000", "keys:Tab"};
        // Enter comes at 100.04 and Tab at 97.04, so the pause is negative and must be dropped
        // rather than recorded.
        QTest::newRow("clock set back") << -3.0 << QStringList{"keys:Enter", "keys:Tab"};
    }
    void pause_steps_start_above_fifty_milliseconds() {
        QFETCH(double, after);
        QFETCH(QStringList, steps);
        start_recording();
        // 40 ms after the start is below the limit, so the only pause that can appear is the one
        // between the two keys.
        at(100.04, [&] { tap(HookKey::of(NamedKey::Enter)); });
        at(100.04 + after, [&] { tap(HookKey::of(NamedKey::Tab)); });
        stop_and_wait();
        QCOMPARE(m_log, steps << "finished");
    }

    void the_first_step_holds_the_time_since_the_start() {
        start_recording();
        at(102.0, [&] { tap(HookKey::of(NamedKey::Enter)); });
        at(103.0, [&] { tap(letter('a')); });
        // The letter's flush was due at 103.25, which is 1250 ms after the Enter at 102.0; the
        // half second here just has to lie beyond it.
        set_time(103.5);
        QTRY_COMPARE(m_log.size(), 4);
        stop_and_wait();
        // The letter's pause runs to its text step, 250 ms after its release.
        QCOMPARE(m_log,
                 (QStringList{"delay:2000", "keys:Enter", "delay:1250", "text:a", "finished"}));
    }

    // Without a recording there is nothing to end: stop() must neither log nor bring a hook to
    // life.
    void stop_while_idle_changes_nothing() {
        LogCapture logs;
        m_worker->stop();
        QVERIFY(logs.messages(kCategory).isEmpty());
        QCOMPARE(m_script->starts.load(), 0);
    }

    void stop_ends_a_recording_with_the_final_flush() {
        LogCapture logs;
        start_recording();
        at(100.01, [&] { tap(letter('h')); });
        at(100.02, [&] { tap(letter('i')); });
        m_worker->stop(); // from this thread, while run() blocks its own
        // Waiting for "finished" first means the log lines of this recording are complete when
        // they are read below.
        QTRY_COMPARE(m_log, (QStringList{"text:hi", "finished"}));
        const QStringList info = logs.messages(kCategory, QtInfoMsg);
        // The buffered text is logged after the stop request, which shows that the stop itself
        // triggers the flush: i was typed at 100.02 and the clock has not reached its idle time.
        QCOMPARE(info, (QStringList{"Starting macro recording... (Press 'Esc' to stop)",
                                    "Macro stop request received.", "Macro Step (Write): 'hi'",
                                    "Macro recording stopped."}));
        const QStringList debug = logs.messages(kCategory, QtDebugMsg);
        QVERIFY(debug.contains(QStringLiteral("Key pressed: h (vk=72)")));
        QVERIFY(debug.contains(QStringLiteral("Added to text buffer: 'i' (total: 'hi')")));
        QVERIFY(debug.contains(QStringLiteral("Keys held: []")));
    }

    void held_keys_are_logged_as_a_list() {
        LogCapture logs;
        start_recording();
        at(100.01, [&] {
            press(HookKey::of(NamedKey::CtrlL));
            // A name that contains an apostrophe is put in double quotes in the log, the others in
            // single quotes. The list is taken after a's release, while Ctrl and the apostrophe
            // key are still down.
            press(plain("'", 222));
            press(letter('a'));
            release(letter('a'));
        });
        stop_and_wait();
        QVERIFY(logs.messages(kCategory, QtDebugMsg)
                    .contains(QStringLiteral("Keys held: ['Ctrl', \"'\"]")));
    }

    void a_hook_that_cannot_start_still_ends_with_finished() {
        LogCapture logs;
        m_script->fail_start = true;
        // Queued directly and not through start_recording(), which would wait for a start count
        // that a failing hook does not reach.
        QMetaObject::invokeMethod(m_worker.get(), &MacroRecorderWorker::run, Qt::QueuedConnection);
        QTRY_COMPARE(m_log, QStringList{"finished"});
        QCOMPARE(logs.messages(kCategory, QtCriticalMsg),
                 QStringList{"Could not start the keyboard hook: no X display available"});
        QVERIFY(!m_worker->is_running());
    }

    void each_step_is_logged_before_it_is_emitted() {
        // A receiver on the recorder's own thread sees the step's log line already written.
        LogCapture logs;
        QStringList seen;
        // The direct connection runs the lambda on whichever thread emits the step, so the list
        // needs a lock.
        std::mutex seen_mutex;
        const QMetaObject::Connection probe = connect(
            m_worker.get(), &MacroRecorderWorker::step_recorded, this,
            [&](const Action& a) {
                const QStringList info = logs.messages(kCategory, QtInfoMsg);
                std::lock_guard lock(seen_mutex);
                seen.append(describe(a) + QStringLiteral(" after ") +
                            (info.isEmpty() ? QString() : info.last()));
            },
            Qt::DirectConnection);
        start_recording();
        at(100.2, [&] { tap(letter('o')); });
        at(100.3, [&] {
            press(HookKey::of(NamedKey::CtrlL));
            tap(letter('c'));
            release(HookKey::of(NamedKey::CtrlL));
        });
        // The o is still buffered when Ctrl+C arrives at 100.3, so its pause is 300 ms and the
        // combination follows with none. Enter comes 100 ms later.
        at(100.4, [&] { tap(HookKey::of(NamedKey::Enter)); });
        stop_and_wait();
        // The lambda refers to local variables, so it must be detached before they go out of
        // scope; the worker lives until cleanup().
        disconnect(probe);
        QCOMPARE(m_log, (QStringList{"delay:300", "text:o", "keys:Ctrl+C", "delay:100",
                                     "keys:Enter", "finished"}));
        std::lock_guard lock(seen_mutex);
        QCOMPARE(seen, (QStringList{"delay:300 after Macro Step (Delay): 300ms",
                                    "text:o after Macro Step (Write): 'o'",
                                    "keys:Ctrl+C after Macro Step (Keystroke): Ctrl+C",
                                    "delay:100 after Macro Step (Delay): 100ms",
                                    "keys:Enter after Macro Step (Keystroke): Enter"}));
    }

    void a_forced_termination_unwinds_the_recorder_thread() {
        // A thread that is terminated while run() waits for the hook unwinds through run(); a
        // catch-all there would swallow the unwind and abort the whole process.
        start_recording();
        // start_recording() has returned, so the hook is listening and run() is in progress when
        // the thread is cut off.
        m_thread->terminate();
        QVERIFY(m_thread->wait(5000));
        QVERIFY(!m_log.contains(QStringLiteral("finished")));
    }

    // Shift stays held at the end of the first recording. The second must forget it, or c would be
    // recorded as Shift+C instead of text.
    void a_second_run_starts_clean() {
        start_recording();
        at(100.01, [&] {
            press(HookKey::of(NamedKey::ShiftL));
            tap(letter('a'));
        });
        at(100.02, [&] { tap(letter('b')); }); // still held Shift: a combination
        stop_and_wait();
        QCOMPARE(m_log, (QStringList{"keys:Shift+A", "keys:Shift+B", "finished"}));

        m_log.clear();
        // Set before the second start, so the recording counts its first pause from 200.0 and the
        // key 10 ms later gets no delay step.
        m_time = 200.0;
        // The start count runs on across both recordings of a test, so the second one is awaited
        // as 2.
        start_recording(2);
        at(200.01, [&] {
            release(HookKey::of(NamedKey::ShiftL)); // held from before: only logged
            tap(letter('c'));
        });
        stop_and_wait();
        QCOMPARE(m_log, (QStringList{"text:c", "finished"}));
    }

private:
    // run() blocks its thread for the whole recording, so it is queued to the worker's thread. The
    // return means the hook listens and keys can be sent.
    void start_recording(int expected_starts = 1) {
        QMetaObject::invokeMethod(m_worker.get(), &MacroRecorderWorker::run, Qt::QueuedConnection);
        QTRY_COMPARE(m_script->starts.load(), expected_starts);
    }
    // Needs a recording that is still running. Steps and finished reach m_log through the same
    // event queue, so when one more "finished" is there, the steps emitted before it are too.
    void stop_and_wait() {
        const qsizetype before = m_log.count(QStringLiteral("finished"));
        m_worker->stop();
        QTRY_COMPARE(m_log.count(QStringLiteral("finished")), before + 1);
    }
    void set_time(double t) { m_time = t; }
    // Runs key events at a moment of the scripted clock.
    template <typename F> void at(double t, F&& events) {
        m_time = t;
        events();
    }
    void press(const HookKey& key) { deliver(true, key); }
    void release(const HookKey& key) { deliver(false, key); }
    void tap(const HookKey& key) {
        press(key);
        release(key);
    }
    // Plays the part of the hook's thread: it calls the recorder directly, on the test's thread,
    // and obeys a false answer by stopping the hook. Keys sent while no hook listens are dropped,
    // as they would be in a real session.
    void deliver(bool down, const HookKey& key) {
        platform::KeyboardHook::Callbacks callbacks;
        ScriptedHook* hook = nullptr;
        {
            std::lock_guard lock(m_script->mutex);
            if (!m_script->listening)
                return;
            // Copied so that the callbacks run with the mutex released; the hook's thread needs
            // the same mutex to end its listening.
            callbacks = m_script->callbacks;
            hook = m_script->current;
        }
        const bool go_on = down ? callbacks.on_press(key) : callbacks.on_release(key);
        if (!go_on && hook)
            hook->stop();
    }

    std::shared_ptr<HookScript> m_script;
    std::atomic<double> m_time{100.0};
    QStringList m_log;
    std::unique_ptr<MacroRecorderWorker> m_worker;
    std::unique_ptr<QThread> m_thread;
};

QTEST_MAIN(TestMacroRecorderWorker)
#include "tst_macro_recorder_worker.moc"

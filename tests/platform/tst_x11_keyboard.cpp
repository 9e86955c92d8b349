// The X11 keyboard injector and keyboard hook against a real X server (run under xvfb-run).
#include "platform/desktop_error.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_keyboard_hook.h"
#include "platform/x11/x11_keyboard_injector.h"
#include "platform/x11/x11_keysyms.h"
#include "support/key_event_probe.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using platform::HookKey;
using platform::InjectKey;
using platform::NamedKey;

Q_DECLARE_METATYPE(platform::NamedKey)

namespace {

// A window that keeps the Qt key of every key press it receives.
class KeySink : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
};

// The server's keymap: the symbols of every keycode from the lowest, without the trailing
// empty ones.
using Keymap = QList<QList<unsigned long>>;

Keymap keymap_now() {
    platform::x11::DisplayHandle display;
    int min = 0, max = 0, per_code = 0;
    XDisplayKeycodes(display.get(), &min, &max);
    KeySym* map = XGetKeyboardMapping(display.get(), KeyCode(min), max - min + 1, &per_code);
    Keymap keymap;
    for (int code = min; map != nullptr && code <= max; ++code) {
        QList<unsigned long> syms;
        for (int i = 0; i < per_code; ++i)
            syms.append(map[(code - min) * per_code + i]);
        while (!syms.isEmpty() && syms.last() == NoSymbol)
            syms.removeLast();
        keymap.append(syms);
    }
    if (map != nullptr)
        XFree(map);
    return keymap;
}

// Puts the keymap back as it was, keycode by keycode, as another client loading it would.
void load_keymap(const Keymap& keymap) {
    platform::x11::DisplayHandle display;
    int min = 0, max = 0;
    XDisplayKeycodes(display.get(), &min, &max);
    const Keymap now = keymap_now();
    for (int i = 0; i < keymap.size() && i < now.size(); ++i) {
        if (keymap[i] == now[i])
            continue;
        QList<KeySym> syms(keymap[i].cbegin(), keymap[i].cend());
        syms.resize(std::max<qsizetype>(syms.size(), 2), NoSymbol);
        XChangeKeyboardMapping(display.get(), min + i, int(syms.size()), syms.data(), 1);
    }
    XSync(display.get(), False);
}

int spare_keycode_count(const Keymap& keymap) {
    return int(std::count_if(keymap.cbegin(), keymap.cend(),
                             [](const QList<unsigned long>& syms) { return syms.isEmpty(); }));
}

// Distinct characters (Greek and Cyrillic letters) that no key of the keymap produces: each
// one needs a lent keycode.
QString unmapped_characters(const Keymap& keymap, int count) {
    QSet<unsigned long> mapped;
    for (const auto& syms : keymap)
        mapped.unite(QSet<unsigned long>(syms.cbegin(), syms.cend()));
    QString text;
    for (const auto& [first, last] :
         {std::pair{0x3B1, 0x3C9}, {0x391, 0x3A9}, {0x430, 0x44F}, {0x410, 0x42F}}) {
        for (int cp = first; cp <= last && text.size() < count; ++cp) {
            if (QChar::category(char32_t(cp)) != QChar::Letter_Uppercase &&
                QChar::category(char32_t(cp)) != QChar::Letter_Lowercase)
                continue; // the unassigned gap among the Greek capitals
            if (!mapped.contains(platform::x11::unicode_to_keysym(char32_t(cp))))
                text.append(QChar(cp));
        }
    }
    return text;
}

// The plain Xlib client of tests/support, in its own process: what it reads of its keyboard
// input, as one text ("<NoSymbol>" for a key that decodes to nothing).
class KeyReader {
public:
    ~KeyReader() {
        resume();
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // Starts it and waits until its window holds the keyboard focus.
    bool start() {
        m_process.start(QStringLiteral(VELMORA_KEY_READER), QStringList());
        if (!m_process.waitForStarted())
            return false;
        QDeadlineTimer deadline(10000);
        while (!m_out.contains("ready\n") && !deadline.hasExpired()) {
            if (m_process.waitForReadyRead(100))
                m_out += m_process.readAllStandardOutput();
        }
        if (!m_out.contains("ready\n"))
            return false;
        m_out.remove(0, m_out.indexOf("ready\n") + 6);
        return true;
    }

    // Stops it for a while: its key events wait unread until it goes on.
    bool stop_for(int ms) {
        const pid_t pid = pid_t(m_process.processId());
        ::kill(pid, SIGSTOP);
        m_stopped = true;
        QTimer::singleShot(ms, &m_process, [this] { resume(); });
        // The signal is on its way once sent; wait until it has landed.
        QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype state = line.lastIndexOf(')') + 2;
            if (state < line.size() && line.at(state) == 'T')
                return true;
            QThread::msleep(1);
        }
        return false;
    }
    void resume() {
        if (m_stopped)
            ::kill(pid_t(m_process.processId()), SIGCONT);
        m_stopped = false;
    }
    bool stopped() const { return m_stopped; }

    QString text() {
        m_out += m_process.readAllStandardOutput();
        QStringList keys = QString::fromUtf8(m_out).split(QLatin1Char('\n'));
        keys.removeLast();
        return keys.join(QString());
    }

private:
    QProcess m_process;
    QByteArray m_out;
    bool m_stopped = false;
};

} // namespace

class TestX11Keyboard : public QObject {
    Q_OBJECT

private slots:
    void init() { m_probe.clear(); }
    void initTestCase() {
        m_original = keymap_now();
        m_probe.start();
    }
    void cleanupTestCase() { m_probe.stop(); }

    void named_key_tap_is_seen_as_that_key_data() {
        QTest::addColumn<NamedKey>("key");
        QTest::addColumn<NamedKey>("seen");
        QTest::newRow("Enter") << NamedKey::Enter << NamedKey::Enter;
        QTest::newRow("Tab") << NamedKey::Tab << NamedKey::Tab;
        QTest::newRow("Esc") << NamedKey::Esc << NamedKey::Esc;
        QTest::newRow("PageUp") << NamedKey::PageUp << NamedKey::PageUp;
        QTest::newRow("F1") << NamedKey::F1 << NamedKey::F1;
        QTest::newRow("F12") << NamedKey::F12 << NamedKey::F12;
        // Past F12 most keymaps have nothing: a spare keycode is borrowed.
        QTest::newRow("F13") << NamedKey::F13 << NamedKey::F13;
        QTest::newRow("F20") << NamedKey::F20 << NamedKey::F20;
        QTest::newRow("Ctrl") << NamedKey::Ctrl << NamedKey::CtrlL;
        QTest::newRow("Cmd") << NamedKey::Cmd << NamedKey::CmdL;
        QTest::newRow("Print") << NamedKey::PrintScreen << NamedKey::PrintScreen;
        QTest::newRow("Pause") << NamedKey::Pause << NamedKey::Pause;
        QTest::newRow("Menu") << NamedKey::Menu << NamedKey::Menu;
        QTest::newRow("play") << NamedKey::MediaPlayPause << NamedKey::MediaPlayPause;
        QTest::newRow("next") << NamedKey::MediaNext << NamedKey::MediaNext;
        QTest::newRow("previous") << NamedKey::MediaPrevious << NamedKey::MediaPrevious;
        QTest::newRow("volume up") << NamedKey::MediaVolumeUp << NamedKey::MediaVolumeUp;
        QTest::newRow("volume down") << NamedKey::MediaVolumeDown << NamedKey::MediaVolumeDown;
        QTest::newRow("mute") << NamedKey::MediaMute << NamedKey::MediaMute;
    }
    void named_key_tap_is_seen_as_that_key() {
        QFETCH(NamedKey, key);
        QFETCH(NamedKey, seen);
        m_injector.tap(key);
        QVERIFY(m_probe.wait_for(2));
        m_probe.settle(50);
        const auto events = m_probe.events();
        QCOMPARE(events.size(), 2);
        QVERIFY(events[0].down);
        QVERIFY(!events[1].down);
        QCOMPARE(events[0].key.named, std::optional<NamedKey>(seen));
        QCOMPARE(events[1].key, events[0].key);
        QVERIFY(KeyEventProbe::keys_held().isEmpty());
    }

    void plain_keys_carry_character_and_virtual_key_code_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<int>("vk");
        QTest::newRow("letter") << "a"
                                << "a" << 65;
        QTest::newRow("digit") << "7"
                               << "7" << 55;
        QTest::newRow("semicolon") << ";"
                                   << ";" << 186;
        QTest::newRow("slash") << "/"
                               << "/" << 191;
        QTest::newRow("bracket") << "["
                                 << "[" << 219;
        QTest::newRow("apostrophe") << "'"
                                    << "'" << 222;
    }
    void plain_keys_carry_character_and_virtual_key_code() {
        QFETCH(QString, character);
        QFETCH(QString, seen);
        QFETCH(int, vk);
        m_injector.tap(InjectKey::character(character));
        QVERIFY(m_probe.wait_for(2));
        const HookKey key = m_probe.events().first().key;
        QVERIFY(!key.is_named());
        QCOMPARE(key.character, seen);
        QCOMPARE(key.vk, std::optional<int>(vk));
    }

    void shift_changes_the_character_not_the_key() {
        m_injector.press(NamedKey::Shift);
        m_injector.tap(InjectKey::character(QStringLiteral("a")));
        m_injector.release(NamedKey::Shift);
        QVERIFY(m_probe.wait_for(4));
        const auto events = m_probe.events();
        QCOMPARE(KeyEventProbe::describe(events), QStringLiteral("+Shift_L +a -a -Shift_L"));
        QCOMPARE(events[1].key.character, QStringLiteral("A"));
        QCOMPARE(events[1].key.vk, std::optional<int>(65));
    }

    void type_produces_the_exact_text_in_a_line_edit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii with shift levels") << "Hola, Mundo! (100% _ok_) ~"
                                                 << "Hola, Mundo! (100% _ok_) ~";
        // None of these is on a US keymap: each one borrows a keycode.
        QTest::newRow("beyond the keymap") << QString::fromUtf8("ñé€") << QString::fromUtf8("ñé€");
        QTest::newRow("mixed") << QString::fromUtf8("año ¿qué?") << QString::fromUtf8("año ¿qué?");
    }
    void type_produces_the_exact_text_in_a_line_edit() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QLineEdit edit;
        show_focused(edit);
        run_off_gui_thread([&] { m_injector.type(text); });
        QTRY_COMPARE(edit.text(), expected);
        // No key stays held, borrowed ones included.
        QTest::qWait(50);
        QVERIFY(KeyEventProbe::keys_held().isEmpty());
    }

    void borrowed_function_key_reaches_a_client_as_that_key() {
        KeySink sink;
        show_focused(sink);
        run_off_gui_thread([&] {
            m_injector.tap(NamedKey::F20);
            m_injector.tap(NamedKey::F13);
        });
        QTRY_COMPARE(sink.keys, (QList<int>{Qt::Key_F20, Qt::Key_F13}));
        // Seen by the probe too before the next test counts what the probe sees.
        QVERIFY(m_probe.wait_for(4));
    }

    void a_held_borrowed_key_stays_itself_until_released() {
        KeySink sink;
        show_focused(sink);
        run_off_gui_thread([&] {
            m_injector.press(NamedKey::F20);
            m_injector.press(NamedKey::F19);
            m_injector.release(NamedKey::F19);
            m_injector.release(NamedKey::F20);
        });
        QTRY_COMPARE(sink.keys, (QList<int>{Qt::Key_F20, Qt::Key_F19}));
        QVERIFY(m_probe.wait_for(4));
        QCOMPARE(KeyEventProbe::describe(m_probe.events()), QStringLiteral("+F20 +F19 -F19 -F20"));
    }

    // A client decodes a key with the keymap in force when it reads the event.
    void a_reader_that_reads_late_gets_every_character_data() { add_text_rows(true); }
    void a_reader_that_reads_late_gets_every_character() {
        QFETCH(QString, text);
        // Every spare free first, so that the text's keys go out at once.
        QTRY_COMPARE_WITH_TIMEOUT(keymap_now(), m_original, 5000);
        KeyReader reader;
        QVERIFY(reader.start());
        QVERIFY(reader.stop_for(500));
        run_off_gui_thread([&] { m_injector.type(text); });
        QTRY_VERIFY(!reader.stopped());
        QTRY_COMPARE(reader.text(), text);
    }

    // Typed on the thread of the line edit, which reads its keys only once type() has returned.
    // Beyond the spare keycodes there is no way here: every key of the text is read with the
    // keymap as it is at the end.
    void typing_into_a_window_of_the_same_thread_data() { add_text_rows(false); }
    void typing_into_a_window_of_the_same_thread() {
        QFETCH(QString, text);
        QLineEdit edit;
        show_focused(edit);
        m_injector.type(text);
        QTRY_COMPARE(edit.text(), text);
    }

    void lent_keycodes_go_back_after_a_second_idle_and_at_the_end() {
        QTRY_COMPARE_WITH_TIMEOUT(keymap_now(), m_original, 5000);
        constexpr int hold = platform::x11::X11KeyboardInjector::BORROW_HOLD_MS;
        QElapsedTimer since;
        since.start();
        m_injector.type(QString::fromUtf8("ñé"));
        const Keymap shortly_after = keymap_now();
        if (since.elapsed() < hold - 100)
            QVERIFY(shortly_after != m_original);
        QTRY_COMPARE_WITH_TIMEOUT(keymap_now(), m_original, 5000);
        QVERIFY2(since.elapsed() >= hold, qPrintable(QString::number(since.elapsed())));

        // A held key keeps its keycode however long it is held.
        const InjectKey held = InjectKey::character(QString::fromUtf8("ü"));
        m_injector.press(held);
        QTest::qWait(hold + 300);
        QVERIFY(keymap_now() != m_original);
        m_injector.release(held);
        QTRY_COMPARE_WITH_TIMEOUT(keymap_now(), m_original, 5000);

        // The end gives back every one at once, a held one released first.
        {
            platform::x11::X11KeyboardInjector injector;
            injector.type(QString::fromUtf8("ñé€"));
            injector.press(held);
            QVERIFY(keymap_now() != m_original);
        }
        QCOMPARE(keymap_now(), m_original);
        QVERIFY(KeyEventProbe::keys_held().isEmpty());
    }

    // Another client changes the keymap behind the injector's back: it empties the lent
    // keycode (a layout switch) or gives it a key of its own, or takes the spare that would be
    // lent next. The injector lends its key anew and leaves the other client's keys alone.
    void a_spare_keycode_taken_by_another_client_data() {
        QTest::addColumn<bool>("lent_one");
        QTest::addColumn<unsigned long>("taken_by");
        QTest::addColumn<QString>("then");
        const QString n = QString::fromUtf8("ñ");
        QTest::newRow("lent one emptied") << true << (unsigned long)NoSymbol << n + n;
        QTest::newRow("lent one another key") << true << (unsigned long)XK_Greek_OMEGA << n + n;
        QTest::newRow("lent one another key, then another character")
            << true << (unsigned long)XK_Greek_OMEGA << QString::fromUtf8("é");
        QTest::newRow("next free one another key")
            << false << (unsigned long)XK_Greek_OMEGA << QString::fromUtf8("éñ");
    }
    void a_spare_keycode_taken_by_another_client() {
        QFETCH(bool, lent_one);
        QFETCH(unsigned long, taken_by);
        QFETCH(QString, then);
        QTRY_COMPARE_WITH_TIMEOUT(keymap_now(), m_original, 5000);
        platform::x11::X11KeyboardInjector injector;
        QLineEdit edit;
        show_focused(edit);
        const QString n = QString::fromUtf8("ñ");
        run_off_gui_thread([&] { injector.type(n); });
        QTRY_COMPARE(edit.text(), n);

        // The spares are lent from the top down.
        Keymap taken = keymap_now();
        qsizetype lent = -1, next_free = -1;
        for (qsizetype i = taken.size() - 1; i >= 0; --i) {
            if (taken[i] != m_original[i])
                lent = i;
            else if (lent >= 0 && next_free < 0 && taken[i].isEmpty())
                next_free = i;
        }
        QVERIFY(lent >= 0 && next_free >= 0);
        taken[lent_one ? lent : next_free] = taken_by == NoSymbol
                                                 ? QList<unsigned long>()
                                                 : QList<unsigned long>{taken_by, taken_by};
        load_keymap(taken);
        taken = keymap_now();

        run_off_gui_thread([&] { injector.type(then); });
        QTRY_COMPARE(edit.text(), n + then);
        // What the other client made stays once the injector gives its spares back.
        Keymap expected = taken;
        expected[lent] = lent_one ? taken[lent] : m_original[lent];
        QTRY_COMPARE_WITH_TIMEOUT(keymap_now(), expected, 5000);
        load_keymap(m_original);
    }

    void text_of_more_than_one_character_is_refused() {
        QVERIFY_THROWS_EXCEPTION(platform::DesktopError,
                                 InjectKey::character(QStringLiteral("f21")));
        QVERIFY_THROWS_EXCEPTION(platform::DesktopError, InjectKey::character(QString()));
    }

    void two_threads_typing_never_interleave_within_one_text() {
        QLineEdit edit;
        show_focused(edit);
        const QString a(12, u'a'), b(12, u'b');
        std::thread other([&] { m_injector.type(b); });
        run_off_gui_thread([&] { m_injector.type(a); });
        other.join();
        QTRY_COMPARE(edit.text().size(), 24);
        QVERIFY2(edit.text() == a + b || edit.text() == b + a, qPrintable(edit.text()));
    }

    void hook_stop_from_another_thread_ends_it_promptly() {
        platform::x11::X11KeyboardHook hook;
        std::atomic_bool finished{false};
        platform::KeyboardHook::Callbacks callbacks;
        callbacks.on_press = [](const HookKey&) { return true; };
        callbacks.on_release = [](const HookKey&) { return true; };
        callbacks.on_finished = [&] { finished = true; };
        hook.start(std::move(callbacks));
        QTest::qWait(100);
        QElapsedTimer timer;
        timer.start();
        std::thread stopper([&] { hook.stop(); });
        hook.wait();
        stopper.join();
        QVERIFY(finished);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    void hook_ends_when_a_callback_returns_false() {
        platform::x11::X11KeyboardHook hook;
        std::atomic_int presses{0};
        platform::KeyboardHook::Callbacks callbacks;
        callbacks.on_press = [&](const HookKey&) {
            ++presses;
            return false;
        };
        callbacks.on_release = [](const HookKey&) { return true; };
        hook.start(std::move(callbacks));
        QTest::qWait(100);
        m_injector.tap(InjectKey::character(QStringLiteral("x")));
        m_injector.tap(InjectKey::character(QStringLiteral("y")));
        hook.wait();
        QCOMPARE(presses.load(), 1);
    }

    void hook_stopped_before_start_ends_at_once_and_runs_once() {
        platform::x11::X11KeyboardHook hook;
        hook.stop();
        std::atomic_bool finished{false};
        platform::KeyboardHook::Callbacks callbacks;
        callbacks.on_finished = [&] { finished = true; };
        hook.start(callbacks);
        hook.wait();
        QVERIFY(finished);
        QVERIFY_THROWS_EXCEPTION(platform::DesktopError, hook.start(callbacks));
    }

private:
    // Texts with a few lent characters, with as many distinct ones as there are spare keycodes,
    // and (when asked) with more.
    void add_text_rows(bool beyond_spares) {
        QTest::addColumn<QString>("text");
        const int spares = spare_keycode_count(m_original);
        QVERIFY2(spares >= 4, qPrintable(QString::number(spares)));
        const QString as_many = unmapped_characters(m_original, spares);
        const QString more = unmapped_characters(m_original, spares + 5);
        QCOMPARE(more.size(), spares + 5);
        QTest::newRow("a few") << QString::fromUtf8("abc-ñéü-xyz");
        QTest::newRow("as many as spare keycodes") << QStringLiteral("a ") + as_many + u'z';
        if (beyond_spares)
            QTest::newRow("more than spare keycodes") << more;
    }

    platform::x11::X11KeyboardInjector m_injector;
    KeyEventProbe m_probe;
    Keymap m_original;
};

QTEST_MAIN(TestX11Keyboard)
#include "tst_x11_keyboard.moc"

// The X11 keyboard injector and keyboard hook against a real X server (run under xvfb-run).
#include "platform/desktop_error.h"
#include "platform/x11/x11_keyboard_hook.h"
#include "platform/x11/x11_keyboard_injector.h"
#include "support/key_event_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <thread>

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

} // namespace

class TestX11Keyboard : public QObject {
    Q_OBJECT

private slots:
    void init() { m_probe.clear(); }
    void initTestCase() { m_probe.start(); }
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
        // None of these is on a US keymap: each one borrows a keycode for a moment.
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
        // Every borrowed keycode is given back.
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
    platform::x11::X11KeyboardInjector m_injector;
    KeyEventProbe m_probe;
};

QTEST_MAIN(TestX11Keyboard)
#include "tst_x11_keyboard.moc"

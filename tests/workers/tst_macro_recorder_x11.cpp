// The macro recorder on a real X server (run under xvfb-run): keys sent through XTEST are seen
// by the RECORD hook and come out as steps that the executor replays.
#include "platform/x11/x11_keyboard_injector.h"
#include "services/action_executor.h"
#include "support/key_event_probe.h"
#include "support/worker_thread.h"
#include "workers/macro_recorder_worker.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using platform::InjectKey;
using platform::NamedKey;

class TestMacroRecorderX11 : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_steps.clear();
        m_finished = 0;
        m_worker = std::make_unique<MacroRecorderWorker>();
        connect(m_worker.get(), &MacroRecorderWorker::step_recorded, this,
                [this](const Action& a) { m_steps.append(a); });
        connect(m_worker.get(), &MacroRecorderWorker::finished, this, [this] { ++m_finished; });
        m_thread = std::make_unique<QThread>();
        m_worker->moveToThread(m_thread.get());
        connect(m_thread.get(), &QThread::started, m_worker.get(), &MacroRecorderWorker::run);
        m_thread->start();
        QTRY_VERIFY(m_worker->is_running());
        QTest::qWait(150); // the hook's context takes a moment to deliver
    }
    void cleanup() { QVERIFY(end_worker_thread(m_worker, m_thread)); }

    void typed_text_enter_and_a_combination_are_recorded_until_esc() {
        m_keyboard.type(QStringLiteral("hola"));
        m_keyboard.tap(NamedKey::Enter);
        m_executor.execute(Action(ActionType::KEYSTROKE, {{"keys", "Ctrl+C"}}));
        m_keyboard.tap(NamedKey::Esc);
        QTRY_COMPARE(m_finished, 1);
        QVERIFY(!m_worker->is_running());

        QStringList seen;
        for (const Action& a : std::as_const(m_steps)) {
            if (a.action_type == ActionType::DELAY) {
                QVERIFY(a.parameters.value(QStringLiteral("delay_ms")).to_integer() > 50);
                continue;
            }
            seen.append(a.to_string());
        }
        QCOMPARE(seen, (QStringList{
                           Action(ActionType::WRITE_TEXT, {{"text", "hola"}}).to_string(),
                           Action(ActionType::KEYSTROKE, {{"keys", "Enter"}}).to_string(),
                           Action(ActionType::KEYSTROKE, {{"keys", "Ctrl+C"}}).to_string(),
                       }));
        // Text and the key that flushed it follow each other without a pause between them.
        QCOMPARE(m_steps.at(m_steps.indexOf(Action(ActionType::WRITE_TEXT, {{"text", "hola"}})) + 1)
                     .action_type,
                 ActionType::KEYSTROKE);
    }

    void recorded_steps_replay() {
        m_keyboard.press(NamedKey::Shift);
        m_keyboard.tap(InjectKey::character(QStringLiteral("a")));
        m_keyboard.release(NamedKey::Shift);
        m_keyboard.type(QStringLiteral("bc"));
        m_keyboard.tap(NamedKey::PrintScreen);
        m_keyboard.tap(NamedKey::Pause);
        m_keyboard.tap(NamedKey::F20);
        // The hook reads the keys on its own thread: a stop before it has read the last one
        // ends the recording without it.
        const Action last(ActionType::KEYSTROKE, {{"keys", "F20"}});
        QTRY_VERIFY(m_steps.contains(last));
        m_worker->stop();
        QTRY_COMPARE(m_finished, 1);

        QStringList keys;
        JsonArray steps;
        for (const Action& a : std::as_const(m_steps)) {
            if (a.action_type == ActionType::KEYSTROKE)
                keys.append(a.parameters.value(QStringLiteral("keys")).to_string());
            if (a.action_type != ActionType::DELAY)
                steps.append(a.to_dict());
        }
        QCOMPARE(keys, (QStringList{"Shift+A", "PrintScreen", "Pause", "F20"}));

        // Played back, the same keys reach a window.
        QLineEdit edit;
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        QSignalSpy done(&m_executor, &ActionExecutor::macro_finished);
        QSignalSpy errors(&m_executor, &ActionExecutor::macro_error);
        m_executor.execute(Action(ActionType::MACRO, {{"steps", steps}}));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        QVERIFY2(errors.isEmpty(),
                 errors.isEmpty() ? "" : qPrintable(errors.first().first().toString()));
        QTRY_COMPARE(edit.text(), QStringLiteral("Abc"));
    }

    // A chord whose events follow each other with no gap, as scripted input sends it: with the
    // main key released first, and with the modifier released first (xdotool's order).
    void back_to_back_chord_is_one_combination_data() {
        QTest::addColumn<int>("modifier");
        QTest::addColumn<bool>("main_key_named");
        QTest::addColumn<bool>("modifier_released_first");
        QTest::addColumn<QString>("keys");
        for (const bool modifier_first : {false, true}) {
            const char* order = modifier_first ? "modifier up first" : "key up first";
            QTest::addRow("Ctrl+A, %s", order)
                << int(NamedKey::Ctrl) << false << modifier_first << QStringLiteral("Ctrl+A");
            QTest::addRow("Shift+Home, %s", order)
                << int(NamedKey::Shift) << true << modifier_first << QStringLiteral("Shift+Home");
        }
    }
    void back_to_back_chord_is_one_combination() {
        QFETCH(int, modifier);
        QFETCH(bool, main_key_named);
        QFETCH(bool, modifier_released_first);
        QFETCH(QString, keys);
        const InjectKey mod = NamedKey(modifier);
        const InjectKey key =
            main_key_named ? InjectKey(NamedKey::Home) : InjectKey::character(QStringLiteral("a"));
        m_keyboard.press(mod);
        m_keyboard.press(key);
        m_keyboard.release(modifier_released_first ? mod : key);
        m_keyboard.release(modifier_released_first ? key : mod);
        m_keyboard.tap(NamedKey::Esc);
        QTRY_COMPARE(m_finished, 1);

        QStringList recorded;
        for (const Action& a : std::as_const(m_steps)) {
            if (a.action_type != ActionType::DELAY)
                recorded.append(a.to_string());
        }
        QCOMPARE(recorded,
                 QStringList{Action(ActionType::KEYSTROKE, {{"keys", keys}}).to_string()});
    }

private:
    platform::x11::X11KeyboardInjector m_keyboard;
    ActionExecutor m_executor;
    std::unique_ptr<MacroRecorderWorker> m_worker;
    std::unique_ptr<QThread> m_thread;
    QList<Action> m_steps;
    int m_finished = 0;
};

QTEST_MAIN(TestMacroRecorderX11)
#include "tst_macro_recorder_x11.moc"

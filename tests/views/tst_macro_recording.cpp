// Recording a macro from the button editor: the real MacroRecorderWorker on its own thread, fed
// by a keyboard hook that plays scripted key events (the system-wide hook cannot be observed
// under the offscreen platform). Steps appear as they are recorded, Esc ends the recording, and
// Save hands out the macro.

#include "platform/desktop_error.h"
#include "platform/keyboard_hook.h"
#include "views/main_window.h"
#include "views/widgets/action_parameters_editor.h"
#include "views/widgets/button_editor_panel.h"
#include "views/widgets/macro_steps_editor.h"
#include "workers/macro_recorder_worker.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using platform::HookKey;
using platform::NamedKey;

// A listener whose key events come from the test. Like the real one it calls back on a thread
// of its own, ends when a callback returns false or on stop(), and calls on_finished last.
class ScriptedHook : public platform::KeyboardHook {
public:
    struct Script {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::pair<bool, HookKey>> events; // (press?, key)
        bool started = false;
        bool stop = false;
        bool fail_start = false;
        std::atomic_int hooks_made{0};

        void push(bool press, const HookKey& key) {
            std::lock_guard lock(mutex);
            events.emplace_back(press, key);
            wake.notify_all();
        }
        void tap(const HookKey& key) {
            push(true, key);
            push(false, key);
        }
        bool wait_started(int ms) {
            std::unique_lock lock(mutex);
            return wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return started; });
        }
    };

    explicit ScriptedHook(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    ~ScriptedHook() override {
        stop();
        wait();
    }

    void start(Callbacks callbacks) override {
        if (m_script->fail_start)
            throw platform::DesktopError(QStringLiteral("no keyboard hook here"));
        {
            std::lock_guard lock(m_script->mutex);
            m_script->started = true;
            m_script->stop = false;
            m_script->wake.notify_all();
        }
        m_thread = std::thread([this, callbacks] {
            for (;;) {
                std::unique_lock lock(m_script->mutex);
                m_script->wake.wait(lock,
                                    [this] { return m_script->stop || !m_script->events.empty(); });
                if (m_script->stop)
                    break;
                auto [press, key] = m_script->events.front();
                m_script->events.pop_front();
                lock.unlock();
                const bool go_on = press ? callbacks.on_press(key) : callbacks.on_release(key);
                if (!go_on)
                    break;
            }
            callbacks.on_finished();
        });
    }
    void stop() override {
        std::lock_guard lock(m_script->mutex);
        m_script->stop = true;
        m_script->wake.notify_all();
    }
    void wait() override {
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

private:
    std::shared_ptr<Script> m_script;
    std::thread m_thread;
};

HookKey letter(char c) {
    return HookKey::plain(QString(QLatin1Char(c)), int(QChar(c).toUpper().unicode()), 30 + c);
}

} // namespace

class TestMacroRecording : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void steps_arrive_while_recording_and_esc_ends_it();
    void stop_button_ends_recording();
    void recording_dropped_when_another_button_is_loaded();
    void hook_that_cannot_start();
    void window_closed_while_recording();

private:
    MacroStepsEditor* macro_editor() const {
        return m_view->button_editor_panel->parameters_editor()->macro_editor();
    }
    void open_macro_button();

    std::unique_ptr<View> m_view;
    std::shared_ptr<ScriptedHook::Script> m_script;
};

void TestMacroRecording::init() {
    m_view = std::make_unique<View>();
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_script = std::make_shared<ScriptedHook::Script>();
    auto script = m_script;
    macro_editor()->set_recorder_factory([script] {
        // A still clock: no pause steps, so the steps are exactly what was typed.
        return new MacroRecorderWorker(
            [script] {
                ++script->hooks_made;
                return std::make_unique<ScriptedHook>(script);
            },
            [] { return 100.0; });
    });
}

void TestMacroRecording::cleanup() {
    m_view.reset(); // ends a recording still running and waits for its thread
    m_script.reset();
}

void TestMacroRecording::open_macro_button() {
    Button button(7);
    button.name = QStringLiteral("Greeting");
    button.is_active = true;
    button.actions.insert(Button::SINGLE_CLICK,
                          Action(ActionType::MACRO, JsonObject{{"steps", JsonArray{}}}));
    m_view->button_editor_panel->load_button_config(button);
    QCOMPARE(m_view->button_editor_panel->parameters_editor()->current_type(), ActionType::MACRO);
}

void TestMacroRecording::steps_arrive_while_recording_and_esc_ends_it() {
    open_macro_button();
    MacroStepsEditor* editor = macro_editor();
    QSignalSpy recording(editor, &MacroStepsEditor::recording_changed);

    QTest::mouseClick(editor->record_button(), Qt::LeftButton);
    QVERIFY(editor->is_recording());
    QVERIFY(m_script->wait_started(3000));
    QCOMPARE(editor->record_button()->text(), QStringLiteral("Stop recording"));
    QVERIFY(editor->hint_text().contains("Esc"));
    // While recording, the rest of the editor stays out of the way of the typed keys.
    QVERIFY(!m_view->button_editor_panel->save_button()->isEnabled());
    QVERIFY(!m_view->button_editor_panel->parameters_editor()->type_combo()->isEnabled());

    m_script->tap(letter('h'));
    m_script->tap(letter('i'));
    m_script->tap(HookKey::of(NamedKey::Enter));
    // The text and the key show up before the recording ends.
    QTRY_COMPARE(editor->step_list()->count(), 2);
    QVERIFY(editor->is_recording());
    QVERIFY(editor->step_list()->item(0)->text().contains("hi"));
    QVERIFY(editor->step_list()->item(1)->text().contains("Enter"));

    m_script->push(true, HookKey::of(NamedKey::Ctrl));
    m_script->tap(letter('c'));
    m_script->push(false, HookKey::of(NamedKey::Ctrl));
    m_script->tap(HookKey::of(NamedKey::Esc));
    QTRY_VERIFY(!editor->is_recording());
    QCOMPARE(editor->step_list()->count(), 3);
    QVERIFY(editor->step_list()->item(2)->text().contains("Ctrl+C"));
    QCOMPARE(recording.size(), 2);
    QCOMPARE(editor->record_button()->text(), QStringLiteral("Record"));

    QSignalSpy saved(m_view.get(), &View::button_config_changed);
    QTest::mouseClick(m_view->button_editor_panel->save_button(), Qt::LeftButton);
    QCOMPARE(saved.size(), 1);
    const Action macro = saved.at(0).at(0).value<Button>().actions.value(Button::SINGLE_CLICK);
    QCOMPARE(macro.action_type, ActionType::MACRO);
    const JsonArray steps = macro.parameters.value("steps").to_array();
    QCOMPARE(steps.size(), 3);
    QCOMPARE(Action::from_dict(steps.at(0).to_object()),
             Action(ActionType::WRITE_TEXT, JsonObject{{"text", "hi"}}));
    QCOMPARE(Action::from_dict(steps.at(1).to_object()),
             Action(ActionType::KEYSTROKE, JsonObject{{"keys", "Enter"}}));
    QCOMPARE(Action::from_dict(steps.at(2).to_object()),
             Action(ActionType::KEYSTROKE, JsonObject{{"keys", "Ctrl+C"}}));

    // A second recording adds to the end.
    QTest::mouseClick(editor->record_button(), Qt::LeftButton);
    QTRY_COMPARE(m_script->hooks_made.load(), 2);
    m_script->tap(HookKey::of(NamedKey::Tab));
    m_script->tap(HookKey::of(NamedKey::Esc));
    QTRY_VERIFY(!editor->is_recording());
    QCOMPARE(editor->steps().size(), 4);
    QCOMPARE(editor->steps().last(), Action(ActionType::KEYSTROKE, JsonObject{{"keys", "Tab"}}));
}

void TestMacroRecording::stop_button_ends_recording() {
    open_macro_button();
    MacroStepsEditor* editor = macro_editor();
    QTest::mouseClick(editor->record_button(), Qt::LeftButton);
    QVERIFY(m_script->wait_started(3000));
    m_script->tap(letter('o'));
    m_script->tap(letter('k'));
    QTest::qWait(50);
    QTest::mouseClick(editor->record_button(), Qt::LeftButton); // Stop
    // The typed text still in the recorder's buffer comes out as the last step.
    QTRY_VERIFY(!editor->is_recording());
    QCOMPARE(editor->steps(),
             (QList<Action>{Action(ActionType::WRITE_TEXT, JsonObject{{"text", "ok"}})}));
    QVERIFY(m_view->button_editor_panel->has_unsaved_changes());
}

void TestMacroRecording::recording_dropped_when_another_button_is_loaded() {
    open_macro_button();
    MacroStepsEditor* editor = macro_editor();
    QTest::mouseClick(editor->record_button(), Qt::LeftButton);
    QVERIFY(m_script->wait_started(3000));

    Button other(8);
    other.name = QStringLiteral("Other");
    other.is_active = true;
    m_view->button_editor_panel->load_button_config(other);
    QVERIFY(!editor->is_recording());
    // Keys typed after the switch go nowhere; the recorder still ends cleanly.
    m_script->tap(letter('x'));
    m_script->tap(HookKey::of(NamedKey::Enter));
    QTest::qWait(100);
    QCOMPARE(editor->steps(), QList<Action>());
    QCOMPARE(m_view->button_editor_panel->parameters_editor()->current_type(), ActionType::NONE);
}

void TestMacroRecording::hook_that_cannot_start() {
    m_script->fail_start = true;
    open_macro_button();
    MacroStepsEditor* editor = macro_editor();
    QTest::mouseClick(editor->record_button(), Qt::LeftButton);
    QTRY_VERIFY(!editor->is_recording());
    QCOMPARE(editor->steps().size(), 0);
    QVERIFY2(editor->hint_text().contains("without"), qPrintable(editor->hint_text()));
    QVERIFY(editor->record_button()->isEnabled());
}

void TestMacroRecording::window_closed_while_recording() {
    open_macro_button();
    QTest::mouseClick(macro_editor()->record_button(), Qt::LeftButton);
    QVERIFY(m_script->wait_started(3000));
    m_script->tap(letter('z'));
    QElapsedTimer clock;
    clock.start();
    m_view.reset(); // the recorder is stopped and its thread waited for, not left running
    QVERIFY(clock.elapsed() < 1500);
    QTest::qWait(50); // late queued steps find no receiver
}

QTEST_MAIN(TestMacroRecording)
#include "tst_macro_recording.moc"

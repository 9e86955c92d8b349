// The application core end to end: the real window (offscreen), the real services and the core
// as the entry point builds them, and a scripted keypad on a pseudo-terminal.

#include "controllers/connection_controller.h"
#include "services/action_executor.h"
#include "support/app_harness.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "views/widgets/macro_feedback_widget.h"
#include "views/widgets/mini_grid_widget.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

namespace {

// The log checks below filter on these exact category names. A category renamed in a controller
// has to be renamed here as well, since a check that expects zero messages would otherwise still
// pass.
const QString kCoreLog = QStringLiteral("velmora.controllers.main_controller");
const QString kBaseLog = QStringLiteral("velmora.controllers.base_controller");
// The tests here expect this text zero times, so it must stay word for word what the base
// controller logs before it terminates a thread.
const QString kForcing = QStringLiteral("Thread did not terminate gracefully. Forcing.");

Action command_action(const QString& command) {
    return Action(ActionType::SYSTEM_COMMAND, JsonObject{{QStringLiteral("command"), command}});
}

Action delay_action(int ms) {
    return Action(ActionType::DELAY, JsonObject{{QStringLiteral("delay_ms"), ms}});
}

// Each step is turned into its dictionary form, because a macro keeps its steps as JSON inside its
// own parameters. The list order is kept and is the order of the steps.
Action macro_action(const QList<Action>& steps) {
    JsonArray stored;
    for (const Action& step : steps)
        stored.append(step.to_dict());
    return Action(ActionType::MACRO, JsonObject{{QStringLiteral("steps"), stored}});
}

// The button has to be active and hold its action under the single click, which is the slot a
// press of the scripted keypad is expected to run.
Button active_button(int id, const Action& action) {
    Button button(id);
    button.name = QStringLiteral("Button %1").arg(id);
    button.is_active = true;
    button.actions.insert(Button::SINGLE_CLICK, action);
    return button;
}

QStringList titles(const ModalAnswerer& answerer) {
    QStringList out;
    for (const ModalAnswerer::Seen& seen : answerer.seen())
        out.append(seen.title);
    return out;
}

// Gives the first dialog with that title, or nullptr if none was seen, so the result is checked
// before it is read.
const ModalAnswerer::Seen* find_dialog(const ModalAnswerer& answerer, const QString& title) {
    for (const ModalAnswerer::Seen& seen : answerer.seen()) {
        if (seen.title == title)
            return &seen;
    }
    return nullptr;
}

} // namespace

// Each test builds its own harness, so no store, device or window state passes from one test to
// the next. The stored buttons are set up before start() and the device is connected after it.
class TestApplicationCore : public QObject {
    Q_OBJECT

private:
    // A command that leaves a file behind, so a test sees that the button's action ran.
    QString touch(const AppHarness& app, const QString& name) const {
        // The single quotes keep a path with spaces together as one argument; a name that itself
        // holds a single quote would break the command.
        return QStringLiteral("touch '%1'").arg(app.config_dir.filePath(name));
    }
    // The command runs outside the test's own flow, so a file that should appear is polled for
    // with QTRY_VERIFY, and one that should not appear is checked only after a wait.
    bool ran(const AppHarness& app, const QString& name) const {
        return QFileInfo::exists(app.config_dir.filePath(name));
    }

private Q_SLOTS:
    void pro_press_runs_the_button_of_the_active_space();
    void community_press_and_navigation();
    void lines_before_the_handshake_are_dropped_and_device_notices_shown();
    void failing_action_reports_and_next_press_works();
    void macro_feedback_and_macro_error();
    void lost_link_reports_once_and_later_lines_are_dropped();
    void cleanup_stops_watcher_without_forcing();
    void cleanup_ends_a_playing_macro_and_closes_the_port();
    void start_without_profiles_reports_error();
    void window_shown_again_refreshes_edition();
};

void TestApplicationCore::pro_press_runs_the_button_of_the_active_space() {
    AppHarness app(ScriptedDevice::Mode::Pro);
    // Space 1 is stored before the start, so the SPACE:1 that the device must have received after
    // connecting comes from the saved state and not from a key press.
    app.store()->set_active_space(1);
    app.store()->save_button_config(active_button(13, command_action(touch(app, "pressed-13"))));
    ModalAnswerer answerer;
    answerer.start();
    app.start();
    // A spy records only what is emitted after it is created, so both are in place before the
    // device connects.
    QSignalSpy feedback(app.view()->mini_grid_widget, &MiniGridWidget::feedback_shown);
    QSignalSpy requested(app.core(), &MainController::action_requested);

    QVERIFY(app.connect_device());
    QVERIFY(app.session()->is_pro());
    QVERIFY(app.device.has_received(QStringLiteral("SPACE:1")));

    // Position 4 in space 1 is button 13.
    app.device.press_button(4);
    // With ids counted from 1, the numbers fit nine ids to a space: 1 × 9 + 4 = 13.
    QTRY_VERIFY(ran(app, "pressed-13"));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).value<Action>().action_type, ActionType::SYSTEM_COMMAND);
    // The feedback is polled for separately, as the command's file may exist before the grid has
    // shown anything.
    QTRY_COMPARE(feedback.size(), 1);
    QCOMPARE(feedback.at(0).at(0).toInt(), 13);

    // 9 and 10 are the navigation buttons: no feedback, the device is told the new space.
    app.device.clear_received();
    app.device.press_button(9);
    QVERIFY(app.device.wait_for_line(QStringLiteral("SPACE:0")));
    // This compare does not poll: the new space must already be in the store by the time the
    // device has been told of it.
    QCOMPARE(app.store()->get_active_space(), 0);
    app.device.press_button(10);
    // The SPACE:1 from the handshake was cleared above, so this one can only come from the press
    // on 10.
    QVERIFY(app.device.wait_for_line(QStringLiteral("SPACE:1")));
    QCOMPARE(app.store()->get_active_space(), 1);
    // The counts run over the whole test. Still being 1 shows that the two navigation presses
    // asked for no action and gave no feedback.
    QCOMPARE(feedback.size(), 1);
    QCOMPARE(requested.size(), 1);
    QVERIFY2(answerer.count() == 0, qPrintable(titles(answerer).join(", ")));
}

void TestApplicationCore::community_press_and_navigation() {
    AppHarness app(ScriptedDevice::Mode::Community);
    app.store()->save_button_config(active_button(42, command_action(touch(app, "pressed-42"))));
    ModalAnswerer answerer;
    answerer.start();
    app.start();
    QSignalSpy feedback(app.view()->mini_grid_widget, &MiniGridWidget::feedback_shown);
    QSignalSpy visual(app.core(), &MainController::visual_feedback_requested);

    QVERIFY(app.connect_device());
    QCOMPARE(app.session()->get_current_edition(), Edition::COMMUNITY);
    QVERIFY(app.device.has_received(QStringLiteral("PING_VELMORA")));

    // The id is global, whatever the active space.
    app.device.press_button(42);
    QTRY_VERIFY(ran(app, "pressed-42"));
    // The core asks for feedback with the global id even when the button is out of sight; leaving
    // it undrawn is decided after this signal. By nine ids to a space, 42 = 4 × 9 + 6, which is
    // space 4.
    QCOMPARE(visual.size(), 1);
    QCOMPARE(visual.at(0).at(0).toInt(), 42);
    // Button 42 lives in space 4, not the one shown: the mini grid shows nothing.
    QCOMPARE(feedback.size(), 0);

    app.device.send_line(QStringLiteral("BTN_IND2_PRESSED"));
    QTRY_COMPARE(app.store()->get_active_space(), 1);
    // Going back from 1 to 0 makes this a real change. Sent first, this line would leave the
    // compare with 0 nothing to prove.
    app.device.send_line(QStringLiteral("BTN_IND1_PRESSED"));
    QTRY_COMPARE(app.store()->get_active_space(), 0);
    QCOMPARE(answerer.count(), 0);
}

void TestApplicationCore::lines_before_the_handshake_are_dropped_and_device_notices_shown() {
    AppHarness app(ScriptedDevice::Mode::Pro);
    app.store()->save_button_config(active_button(4, command_action(touch(app, "pressed-4"))));
    // The device reports a press before it answers the heartbeat probe.
    std::atomic<int> heartbeats{0};
    // fetch_add returns the old count, so only the first HEARTBEAT gets the early press in front
    // of its acknowledgement. Lines other than HEARTBEAT are not counted, and nullopt means this
    // function has no answer of its own.
    app.device.set_reply_function([&heartbeats](const QString& line) -> std::optional<QStringList> {
        if (line == QLatin1String("HEARTBEAT") && heartbeats.fetch_add(1) == 0)
            return QStringList{QStringLiteral("button_pressed:4"), QStringLiteral("ACK_HEARTBEAT")};
        return std::nullopt;
    });
    ModalAnswerer answerer;
    answerer.start();
    app.start();
    QSignalSpy visual(app.core(), &MainController::visual_feedback_requested);
    // Capture starts after start(), so messages from the start-up do not spoil the check for an
    // empty core log.
    LogCapture logs;

    QVERIFY(app.connect_device());
    // Nothing can be polled for when nothing should happen, so the event loop gets a fixed time in
    // which a wrongly accepted press would show up.
    QTest::qWait(50);
    QVERIFY(!ran(app, "pressed-4"));
    QCOMPARE(visual.size(), 0);
    QCOMPARE(logs.messages(kCoreLog), QStringList());

    // The same press after the handshake runs the button.
    app.device.press_button(4);
    QTRY_VERIFY(ran(app, "pressed-4"));

    // The extra spaces on both sides of the text are deliberate: the status bar and the log must
    // both show it trimmed.
    app.device.send_line(QStringLiteral("ACK_PENDING:   capa 2 sin guardar "));
    QTRY_COMPARE(app.view()->status_bar->currentMessage(), QStringLiteral("⚠ capa 2 sin guardar"));
    QCOMPARE(logs.messages(kCoreLog, QtWarningMsg),
             QStringList{QStringLiteral("Persistence pending: capa 2 sin guardar")});

    // The part after the prefix becomes the dialog's text, without the space that follows the
    // colon.
    app.device.send_line(QStringLiteral("ERR: memoria llena"));
    QVERIFY(answerer.wait_for(1));
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Device Error"));
    QCOMPARE(answerer.seen().at(0).text, QStringLiteral("memoria llena"));
    QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Critical);

    // Acknowledgements pass silently; Community lines mean nothing in a Pro session.
    logs.clear();
    app.device.send_line(QStringLiteral("ACK:SET_MACRO"));
    app.device.send_line(QStringLiteral("BTN_IND1_PRESSED"));
    // The acknowledgement was sent first, so once the warning for the second line is there, a list
    // with just that one entry shows the first passed without a warning.
    QTRY_COMPARE(logs.messages(kCoreLog, QtWarningMsg),
                 QStringList{QStringLiteral(
                     "[PRO SESSION] Datos desconocidos recibidos: BTN_IND1_PRESSED")});
    QCOMPARE(app.store()->get_active_space(), 0);
}

void TestApplicationCore::failing_action_reports_and_next_press_works() {
    AppHarness app(ScriptedDevice::Mode::Pro);
    app.store()->save_button_config(
        active_button(3, command_action(QStringLiteral("sh -c 'echo sin permiso >&2; exit 3'"))));
    app.store()->save_button_config(active_button(5, command_action(touch(app, "pressed-5"))));
    ModalAnswerer answerer;
    answerer.start();
    app.start();
    QVERIFY(app.connect_device());

    app.device.press_button(3);
    QVERIFY(answerer.wait_for(1));
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Action Error"));
    // The message holds the command as stored, inside quotes of its own, which is why the quotes
    // double up at the end. The command's error output follows without the newline echo adds, and
    // the exit code 3 is not mentioned.
    QCOMPARE(answerer.seen().at(0).text,
             QStringLiteral("Error al ejecutar la acción ActionType.SYSTEM_COMMAND: El comando "
                            "'sh -c 'echo sin permiso >&2; exit 3'' falló:\n\nsin permiso"));

    app.device.press_button(5);
    QTRY_VERIFY(ran(app, "pressed-5"));
    // The count is still the one dialog from button 3, so the second press succeeded without a
    // report.
    QCOMPARE(answerer.count(), 1);
}

void TestApplicationCore::macro_feedback_and_macro_error() {
    AppHarness app(ScriptedDevice::Mode::Pro);
    // Two delays of 150 ms keep the macro playing for about 300 ms, long enough for the polling
    // below to catch the strip while it is visible.
    app.store()->save_button_config(
        active_button(6, macro_action({delay_action(150), delay_action(150)})));
    app.store()->save_button_config(
        active_button(7, macro_action({delay_action(10), Action(ActionType::LAYER)})));
    ModalAnswerer answerer;
    answerer.start();
    app.start();
    QVERIFY(app.connect_device());
    MacroFeedbackWidget* strip = app.view()->macro_feedback();
    QSignalSpy finished(app.host->action_executor(), &ActionExecutor::macro_finished);

    app.device.press_button(6);
    // Seeing the strip first is essential: it is also hidden before the macro starts, so the next
    // check alone would prove nothing.
    QTRY_VERIFY(strip->isVisible());
    QTRY_VERIFY(!strip->isVisible());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(answerer.count(), 0);

    // A failing step: the strip is hidden first, then the error is shown as the executor said it.
    QSignalSpy errors(app.host->action_executor(), &ActionExecutor::macro_error);
    // Starts as false, so the test also fails if the answering function is never called.
    bool strip_hidden_when_dialog_opened = false;
    // The strip is looked at while the dialog is open. After the dialog has closed, a strip hidden
    // too late would look the same as one hidden in time.
    answerer.answer_with([&](QWidget* dialog) {
        strip_hidden_when_dialog_opened = !strip->isVisible();
        qobject_cast<QDialog*>(dialog)->accept();
        return true;
    });
    app.device.press_button(7);
    QVERIFY(answerer.wait_for(1));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Macro Error"));
    // Comparing with the signal's own argument checks that the text is passed on unchanged,
    // without fixing the executor's wording here.
    QCOMPARE(answerer.seen().at(0).text, errors.at(0).at(0).toString());
    QVERIFY(strip_hidden_when_dialog_opened);
}

void TestApplicationCore::lost_link_reports_once_and_later_lines_are_dropped() {
    AppHarness app(ScriptedDevice::Mode::Pro);
    app.store()->save_button_config(active_button(4, command_action(touch(app, "pressed-4"))));
    ModalAnswerer answerer;
    answerer.start();
    app.start();
    QVERIFY(app.connect_device());
    QSignalSpy visual(app.core(), &MainController::visual_feedback_requested);

    // Closing the device's end while the session is up stands for a pulled cable.
    app.device.close_device();
    QVERIFY(answerer.wait_for(1));
    const ModalAnswerer::Seen* lost = find_dialog(answerer, QStringLiteral("Connection Lost"));
    QVERIFY(lost);
    QVERIFY2(lost->text.startsWith(QLatin1String("Connection lost: ")), qPrintable(lost->text));
    // The loss must put both the handshake and the edition back to their initial values, since the
    // lines sent below are judged against that state.
    QCOMPARE(app.handshake()->state(), HandshakeState::NONE);
    QCOMPARE(app.session()->get_current_edition(), SessionService::DEFAULT_EDITION);

    // A line the listener had handed over before the loss reaches the core afterwards.
    Q_EMIT app.serial()->data_received(QStringLiteral("button_pressed:4"));
    // Both spellings of a press are tried, emitted straight from the serial service because the
    // closed device can send nothing. Button 4 has a stored action, so a line that got through
    // would leave its file.
    Q_EMIT app.serial()->data_received(QStringLiteral("button_4"));
    QTest::qWait(100);
    QVERIFY(!ran(app, "pressed-4"));
    QCOMPARE(visual.size(), 0);
    // Still one dialog: neither the late lines nor a repeated notice of the same loss opened
    // another.
    QCOMPARE(answerer.count(), 1);
}

void TestApplicationCore::cleanup_stops_watcher_without_forcing() {
    AppHarness app(ScriptedDevice::Mode::Pro);
    app.start();
    ConnectionController* connections = app.core()->connection_controller.get();
    // A QPointer turns null if the thread object is deleted during the shutdown, so the check
    // after it can treat a deleted thread as a stopped one.
    QPointer<QThread> watcher = connections->device_watcher_thread;
    // Without a running watcher at this point the shutdown would have nothing to stop and the test
    // would pass for no reason.
    QVERIFY(watcher && watcher->isRunning());

    LogCapture logs;
    app.host->shutdown();
    QVERIFY(!watcher || !watcher->isRunning());
    QCOMPARE(logs.count(kBaseLog, kForcing), 0);
    QCOMPARE(
        logs.count(kCoreLog, QStringLiteral("Cleaning up background threads before closing...")),
        1);
    // A second shutdown does nothing.
    app.host->shutdown();
    QCOMPARE(
        logs.count(kCoreLog, QStringLiteral("Cleaning up background threads before closing...")),
        1);
}

void TestApplicationCore::cleanup_ends_a_playing_macro_and_closes_the_port() {
    AppHarness app(ScriptedDevice::Mode::Pro);
    // Two delays of 20 s add up to 40 s, far longer than the test waits, so the macro can end only
    // because the shutdown interrupts it.
    app.store()->save_button_config(
        active_button(2, macro_action({delay_action(20000), delay_action(20000)})));
    ModalAnswerer answerer;
    answerer.start();
    app.start();
    QVERIFY(app.connect_device());
    ActionExecutor* executor = app.host->action_executor();
    QSignalSpy started(executor, &ActionExecutor::macro_started);
    app.device.press_button(2);
    QTRY_COMPARE(started.size(), 1);
    QPointer<QThread> macro = executor->macro_thread();
    QVERIFY(macro && macro->isRunning());
    // The port is checked as open here so that its absence after the shutdown means it was closed.
    QVERIFY(app.serial()->serial_port());

    LogCapture logs;
    app.host->shutdown();
    QVERIFY(!macro || macro->isFinished());
    QVERIFY(!app.serial()->serial_port());
    QVERIFY(!app.serial()->is_listener_running());
    // Forcing can be logged in two places, by the core for the macro thread and by the base
    // controller for its worker threads, and neither may have happened.
    QCOMPARE(logs.count(kCoreLog, QStringLiteral("Macro thread did not stop in time. Forcing.")),
             0);
    QCOMPARE(logs.count(kBaseLog, kForcing), 0);
    QVERIFY(!app.handshake()->is_heartbeat_active());
}

void TestApplicationCore::start_without_profiles_reports_error() {
    AppHarness app(ScriptedDevice::Mode::Silent);
    // The profile has to go both from memory and from disk, or the start would still have one to
    // use.
    app.store()->active_profile.reset();
    QVERIFY(
        QDir(app.config_dir.filePath(ConfigService::default_profile_name())).removeRecursively());
    ModalAnswerer answerer;
    answerer.start();
    app.start();
    QVERIFY(answerer.wait_for(1));
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Error"));
    QCOMPARE(answerer.seen().at(0).text,
             QStringLiteral("No profiles found. Please restart the application."));
    QVERIFY(!app.store()->active_profile);
    // Everything before the profile was started all the same.
    QVERIFY(app.core()->connection_controller->device_watcher_thread);
}

void TestApplicationCore::window_shown_again_refreshes_edition() {
    AppHarness app(ScriptedDevice::Mode::Silent);
    app.start();
    LogCapture logs;
    Q_EMIT app.view()->window_shown();
    // Capture began after the start, so the list must hold exactly this one debug message, ending
    // with the edition the session reports now.
    QCOMPARE(logs.messages(kCoreLog, QtDebugMsg),
             QStringList{QStringLiteral("Window shown - Refreshed edition state: ") +
                         edition_value(app.session()->get_current_edition())});
}

// The generated main creates the application object and runs the private slots as tests. The moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestApplicationCore)
#include "tst_application_core.moc"

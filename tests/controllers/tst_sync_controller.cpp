// The on-board table of a Pro keypad end to end: the application as the entry point builds it,
// connected to the scripted keypad on a pseudo-terminal. The table is read (framing, the
// heartbeat's answers and presses during the read, the time-out, an unreadable reply, an
// oversized one), edited in the real editor and written back line by line, leaving alone what
// was not read as the keypad holds it; a write-back is cancelled, loses its link, or is refused,
// and the editor then still asks before its edits are dropped.

#include "controllers/sync_controller.h"
#include "support/app_harness.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "support/onboard_helpers.h"
#include "views/widgets/onboard_profile_editor_dialog.h"
#include "views/widgets/virtual_keyboard_dialog.h"
#include "workers/onboard_sync_worker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

// Names of the log categories that LogCapture is asked for. A message logged under another
// category is not found by these checks.
const QString kSyncLog = QStringLiteral("velmora.controllers.sync_controller");
const QString kBaseLog = QStringLiteral("velmora.controllers.base_controller");

// Picks out the lines of a write-back. Other traffic on the link, such as "GET_MACROS", would
// otherwise upset the exact comparisons.
bool is_command(const QString& line) {
    return line.startsWith(QLatin1String("SET_MACRO:")) ||
           line.startsWith(QLatin1String("DEL_MACRO:"));
}

// Both ends are included: from 2 to 10 gives nine lines, and 0 to 10 gives the eleven of a whole
// layer.
QStringList clear_lines(int layer, int from, int to) {
    QStringList lines;
    for (int b = from; b <= to; ++b)
        lines.append(QStringLiteral("DEL_MACRO:%1:%2").arg(layer).arg(b));
    return lines;
}

// A table of `layers` layers of empty buttons: one clear line per button.
OnboardConfig empty_table(int layers) {
    // Layers and buttons are inserted in ascending order, and the lines are expected to go out in
    // the order of the table. With 11 buttons per layer, three layers make 33 lines.
    OnboardConfig config;
    for (int l = 0; l < layers; ++l) {
        OnboardLayer buttons;
        for (int b = 0; b < EXPECTED_BUTTONS_PER_LAYER; ++b)
            buttons.insert(b, Action());
        config.insert(l, buttons);
    }
    return config;
}

} // namespace

// A request from the window sends "GET_MACROS"; the reply, or its time-out, leads to the editor;
// Save hands the table to a worker on its own thread, which sends it line by line. Tests enter
// this path at the request, at the editor or at the write-back itself, depending on the stage they
// are about. The dialogs on the way are modal, so their answers are queued before the step that
// opens them.
class TestSyncController : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<ModalAnswerer> answerer;
    // The time-out and the line interval are globals. They are saved once, set again before each
    // test and restored after it.
    int saved_timeout = 0;
    int saved_interval = 0;

    // Looked up on each call, because init() replaces the harness, and the controller with it, for
    // each test.
    SyncController* sync() const { return app->core()->sync_controller; }
    QStringList commands_received() const {
        QStringList out;
        for (const QString& line : app->device.received_lines())
            if (is_command(line))
                out.append(line);
        return out;
    }
    // The progress dialog stays up while the lines go out; nothing answers it.
    void leave_progress_dialog_open() {
        // Returning true accepts the dialog as the expected one, without pressing anything in it.
        answerer->answer_with(
            [](QWidget* dialog) { return qobject_cast<QProgressDialog*>(dialog) != nullptr; });
    }
    // Titles in the order in which the dialogs came up, so a comparison with the whole list also
    // shows that no further dialog appeared.
    QStringList seen_titles() const {
        QStringList titles;
        for (const ModalAnswerer::Seen& seen : answerer->seen())
            titles.append(seen.title);
        return titles;
    }
    // The keypad answers "GET_MACROS" with these lines, each its own write; none: no answer.
    void reply_to_get_macros(const QStringList& lines) {
        // The lines are captured by value because the function is called long after this helper
        // has returned. An empty list and nullopt differ: the first is silence on "GET_MACROS",
        // the second means that this function has no say about the line.
        app->device.set_reply_function([lines](const QString& line) -> std::optional<QStringList> {
            if (line == QLatin1String("GET_MACROS"))
                return lines;
            return std::nullopt;
        });
    }
    // The editor is closed as soon as it opens; `opened` then turns true.
    void close_editor_once_open(bool* opened) {
        // Writes through the pointer when the dialog opens, so the caller's variable must still
        // exist then. The tests ensure that by waiting for it before they return.
        answerer->answer_with([opened](QWidget* dialog) {
            auto* editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
            if (!editor)
                return false;
            *opened = true;
            // Nothing was edited, so closing brings up no question about unsaved changes.
            editor->reject();
            return true;
        });
    }
    // Once a write-back has succeeded, the editor is closed (without a question by then).
    void close_editor_on_success(QPointer<OnboardProfileEditorDialog>* editor) {
        // Takes a pointer to the caller's QPointer because the editor does not exist yet when the
        // connection is made. It is looked up when the signal arrives, and is null if the editor
        // has gone by then.
        connect(sync(), &SyncController::sync_completed, sync(), [editor] {
            if (*editor)
                (*editor)->reject();
        });
    }
    // As the user does it: the button becomes a text macro typing `text`.
    static void type_text_into(OnboardProfileEditorDialog* editor, int layer, int button,
                               const QString& text) {
        // The order matters: the type and the text apply to the button selected at that moment, so
        // layer and button come first.
        editor->select_layer(layer);
        editor->select_button(button);
        QComboBox* type = editor->type_combo();
        // Finds the entry by its action type, independent of its label and its position in the
        // combo box.
        type->setCurrentIndex(type->findData(int(ActionType::WRITE_TEXT)));
        // The typed keys replace the selected text. Without this, typing "b" into a button holding
        // "a" would leave both letters.
        editor->text_edit()->selectAll();
        QTest::keyClicks(editor->text_edit(), text);
    }

private Q_SLOTS:
    void initTestCase() {
        saved_timeout = ONBOARD_CONFIG_TIMEOUT_MS;
        saved_interval = OnboardSyncWorker::LINE_INTERVAL_MS;
    }
    void init() {
        // Defaults for the tests: ample time for a reply and 2 ms between lines, so that even 33
        // lines are out quickly. A test that must act in the middle of a write-back sets a longer
        // interval after this.
        ONBOARD_CONFIG_TIMEOUT_MS = 5000;
        OnboardSyncWorker::LINE_INTERVAL_MS = 2;
        app = std::make_unique<AppHarness>(ScriptedDevice::Mode::Pro);
        answerer = std::make_unique<ModalAnswerer>();
        // Answering starts before the application does, so a modal dialog cannot hold up the steps
        // below.
        answerer->start();
        app->start();
        // When a check in init() fails, Qt Test skips the test function, so the tests can take a
        // connected Pro session for granted.
        QVERIFY(app->connect_device());
        QVERIFY(app->session()->is_pro());
    }
    void cleanup() {
        // The answerer goes before the application whose dialogs it watches. The globals are
        // restored after the application is gone, so nothing in it sees them change.
        answerer.reset();
        app.reset();
        ONBOARD_CONFIG_TIMEOUT_MS = saved_timeout;
        OnboardSyncWorker::LINE_INTERVAL_MS = saved_interval;
    }

    void reads_edits_and_writes_back_the_table();
    void a_press_inside_the_reply_runs_nothing_and_the_unreadable_reply_warns_first();
    void time_out_warns_then_opens_the_empty_editor();
    void refused_without_a_pro_session_data();
    void refused_without_a_pro_session();
    void untranslatable_entry_ends_the_write_back_before_it_starts();
    void cancel_stops_the_write_back_mid_way();
    void cleanup_interrupts_the_pacing_of_a_running_write_back();
    void unplugged_mid_write_reports_the_error();
    void stale_thread_finish_keeps_the_newer_reference();
    void progress_dialog_shows_its_percentage_whole();
    void each_write_back_outcome_then_close_data();
    void each_write_back_outcome_then_close();
    void entries_not_read_get_no_line_data();
    void entries_not_read_get_no_line();
    void oversized_reply_is_dropped_to_its_end_data();
    void oversized_reply_is_dropped_to_its_end();
    void a_new_request_ends_the_drop_of_an_oversized_reply();
};

void TestSyncController::reads_edits_and_writes_back_the_table() {
    // A press before the begin marker is collected and dropped with it; the heartbeat's answer
    // inside the reply is no part of the table.
    app->device.set_macros_reply([] {
        // Without the markers and the heartbeat's answer, the pieces join into one object with the
        // keys 2, 0, 1. Layer 2 has one text, layer 0 an entry of an unknown type followed by a
        // key, and layer 1 is empty. The breaks fall inside the JSON, so no line can be parsed by
        // itself.
        return QStringList{
            "button_pressed:4",
            "BEGIN_MACRO_JSON",
            R"({"2": [{"type": "TEXT",)",
            R"("data": "two"}],)",
            "ACK_HEARTBEAT",
            R"("0": [{"type": "FUTURE", "data": 7}, {"type": "KEYS", "data": ["KEY_A"]}],)",
            R"("1": {}})",
            "END_MACRO_JSON",
        };
    });
    // Emitted when a press is acted on. The count shows whether the "button_pressed:4" in the
    // reply had any effect.
    QSignalSpy pressed(app->core(), &MainController::visual_feedback_requested);
    // Becomes null when the editor is destroyed, which the wait below uses to tell that it has
    // closed.
    QPointer<OnboardProfileEditorDialog> editor;
    OnboardConfig shown;
    bool unreadable_marked = false;
    answerer->answer_with([&](QWidget* dialog) {
        editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
        if (!editor)
            return false;
        // Taken before the edit, so it holds the table exactly as it was read.
        shown = editor->edited_config();
        unreadable_marked = editor->is_marked_unreadable(0, 0);
        // Button 1 of layer 0 gets Ctrl+X from the virtual keyboard; the rest stays untouched.
        editor->select_layer(0);
        editor->select_button(1);
        // Out of the answer: the keyboard's own modal loop must see the answerer's timer.
        QTimer::singleShot(0, editor, [e = editor] {
            // The first click returns only when the virtual keyboard has closed. Save therefore
            // runs with the new keys already in the button.
            e->keyboard_button()->click();
            e->save_button()->click();
        });
        return true;
    });
    // Queued after the editor's answer, in the order in which the dialogs open: the editor, the
    // keyboard it brings up, and the progress dialog after Save.
    answerer->answer_with([](QWidget* dialog) {
        auto* keyboard = qobject_cast<VirtualKeyboardDialog*>(dialog);
        if (!keyboard)
            return false;
        // The button already holds KEY_A from the reply. Clearing first makes the result exactly
        // Ctrl and X.
        keyboard->clear_button()->click();
        keyboard->key_button("Ctrl")->click();
        keyboard->key_button("X")->click();
        keyboard->accept_button()->click();
        return true;
    });
    leave_progress_dialog_open();
    QSignalSpy completed(sync(), &SyncController::sync_completed);
    close_editor_on_success(&editor);

    Q_EMIT app->view()->show_onboard_config_requested();
    QVERIFY(sync()->is_waiting_for_config());
    // Waits for both ends of the run: the write-back has reported success, and the editor it was
    // started from is gone.
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() == 1 && editor.isNull(), 15000);

    QCOMPARE(app->device.count_received("GET_MACROS"), 1);
    // The layers keep the order of the reply and are not sorted by number.
    QCOMPARE(shown.keys(), (QList<int>{2, 0, 1}));
    QVERIFY(*shown.find(2)->find(0) == Action(ActionType::WRITE_TEXT, JsonObject{{"text", "two"}}));
    QVERIFY(unreadable_marked);
    // The whole table goes out, not just the edited button, in the order in which the layers were
    // read. Layer 2 takes 1 + 10 lines, layer 0 takes 1 + 9 because its button 0 is skipped, and
    // layer 1 takes 11, which makes 32.
    QStringList expected{"SET_MACRO:2:0:TEXT:two"};
    expected += clear_lines(2, 1, 10);
    // Layer 0, button 0 is left alone on the keypad: the host could not read it.
    expected += "SET_MACRO:0:1:KEYS:KEY_LEFT_CTRL,KEY_X";
    expected += clear_lines(0, 2, 10);
    expected += clear_lines(1, 0, 10);
    QCOMPARE(commands_received(), expected);
    // Neither the press before the begin marker nor anything else in the reply was acted on.
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(app->view()->status_bar->currentMessage(),
             QStringLiteral("¡Perfil autónomo guardado en el dispositivo!"));
    QVERIFY(!sync()->is_waiting_for_config());
    // After the read, presses work again.
    app->device.press_button(4);
    // The count was 0 up to here, so the one signal belongs to this new press.
    QTRY_COMPARE(pressed.count(), 1);
}

void TestSyncController::
    a_press_inside_the_reply_runs_nothing_and_the_unreadable_reply_warns_first() {
    // Unlike the heartbeat's answer, a press inside the reply is kept as reply text. Joined, the
    // lines read {"0": [button_pressed:4]}, which is not valid JSON.
    app->device.set_macros_reply([] {
        return QStringList{"BEGIN_MACRO_JSON", R"({"0": [)", "button_pressed:4", "]}",
                           "END_MACRO_JSON"};
    });
    QSignalSpy pressed(app->core(), &MainController::visual_feedback_requested);
    // Empty until the editor has opened, which tells "not opened yet" from "opened with an empty
    // table".
    std::optional<OnboardConfig> opened;
    // The warning opens before the editor, so its answer is queued first.
    answerer->answer_button(QMessageBox::Ok);
    answerer->answer_with([&](QWidget* dialog) {
        auto* editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
        if (!editor)
            return false;
        opened = editor->edited_config();
        editor->reject();
        return true;
    });
    // Has to exist before the request, since the messages compared below are logged while the
    // reply is handled.
    LogCapture logs;
    Q_EMIT app->view()->show_onboard_config_requested();
    QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), 10000);

    QCOMPARE(seen_titles(), (QStringList{"Error de Configuración", "On-board profile"}));
    QCOMPARE(answerer->seen().first().icon, QMessageBox::Warning);
    QCOMPARE(pressed.count(), 0);
    // The empty editor: one layer of empty buttons.
    QCOMPARE(opened->keys(), QList<int>{0});
    QVERIFY(logs.messages(kSyncLog).contains(
        QStringLiteral("Abriendo diálogo de edición sin configuración precargada.")));
    // The logged text is the reply after joining, with the press in the middle of it.
    QVERIFY(logs.messages("velmora.services.onboard_config_parser")
                .contains(QStringLiteral("JSON problemático: {\"0\": [button_pressed:4]}")));
}

void TestSyncController::time_out_warns_then_opens_the_empty_editor() {
    // Long enough for the two lines to arrive, and short enough that waiting for an end marker
    // that does not come costs little.
    ONBOARD_CONFIG_TIMEOUT_MS = 300;
    reply_to_get_macros({"BEGIN_MACRO_JSON", "{}"}); // never ends
    bool opened = false;
    answerer->answer_button(QMessageBox::Ok);
    close_editor_once_open(&opened);
    LogCapture logs;
    Q_EMIT app->view()->show_onboard_config_requested();
    // A second request while the first is pending only logs.
    Q_EMIT app->view()->show_onboard_config_requested();
    // The warning has to be answered before the editor opens, so this wait covers both dialogs.
    QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);

    // Two requests were made, but one "GET_MACROS" went out: a pending request is not sent again,
    // and its time-out is reported once.
    QCOMPARE(app->device.count_received("GET_MACROS"), 1);
    QCOMPARE(seen_titles(), (QStringList{"Timeout", "On-board profile"}));
    QCOMPARE(answerer->seen().first().text,
             QStringLiteral("El dispositivo no respondió. Se abrirá un editor vacío.\n"
                            "Asegúrate de que el firmware del dispositivo está actualizado."));
    const QStringList lines = logs.messages(kSyncLog);
    QCOMPARE(lines.count("Ya se está esperando una configuración del dispositivo."), 1);
    QCOMPARE(lines.count("Timeout esperando la configuración del dispositivo. Abriendo diálogo "
                         "vacío."),
             1);
    QVERIFY(!sync()->is_waiting_for_config());
}

void TestSyncController::refused_without_a_pro_session_data() {
    QTest::addColumn<bool>("disconnect");
    QTest::newRow("no port") << true;
    QTest::newRow("community session") << false;
}

void TestSyncController::refused_without_a_pro_session() {
    QFETCH(bool, disconnect);
    if (disconnect) {
        // The same button connects and disconnects. With a device connected, the click closes the
        // port and brings up a message.
        app->view()->connect_button->click();
        QVERIFY(answerer->wait_for(1)); // "Disconnected"
        QVERIFY(!app->serial()->is_connected());
        // Forgets the message of the disconnection, so that the two refusals below are counted
        // alone.
        answerer->clear();
    } else {
        // Here the port stays open and the edition alone changes: a connection is not enough
        // without a Pro session.
        app->session()->set_edition(Edition::COMMUNITY);
    }
    app->device.clear_received();
    LogCapture logs;
    // Both entrances are tried, reading the table and writing one back. Each must refuse for
    // itself, as the second is called here without the first having led to it.
    Q_EMIT app->view()->show_onboard_config_requested();
    sync()->_handle_sync_request(empty_table(1));
    QVERIFY(answerer->wait_for(2));

    QCOMPARE(seen_titles(), (QStringList{"Error", "Error de Sincronización"}));
    for (const ModalAnswerer::Seen& seen : answerer->seen())
        QCOMPARE(seen.text, QStringLiteral("No hay un dispositivo Pro conectado."));
    QVERIFY(logs.messages(kSyncLog, QtCriticalMsg)
                .contains(QStringLiteral("Intento de sincronización HID sin conexión Pro.")));
    // A refusal leaves nothing behind that a later request could trip over: no pending wait, no
    // thread, no progress dialog and no line on the link.
    QVERIFY(!sync()->is_waiting_for_config());
    QVERIFY(!sync()->_sync_thread);
    QVERIFY(!sync()->_sync_progress_dialog);
    QVERIFY(!app->device.has_received("GET_MACROS"));
    QVERIFY(commands_received().isEmpty());
}

void TestSyncController::untranslatable_entry_ends_the_write_back_before_it_starts() {
    OnboardConfig table = empty_table(1);
    // A plain number where the key names belong cannot be translated into a command line. The
    // entry sits at button 3, after three that can be.
    table.find(0)->insert(3, Action(ActionType::KEYSTROKE, JsonObject{{"keys", 5}}));
    app->device.clear_received();
    sync()->_handle_sync_request(table);
    QVERIFY(answerer->wait_for(1));
    QCOMPARE(seen_titles(), QStringList{"Error de Sincronización"});
    // The message names the layer and the button. The reason after the colon is not compared.
    QVERIFY(answerer->seen().first().text.startsWith(
        "No se pudo preparar la macro de la capa 0, botón 3: "));
    QVERIFY(!sync()->_sync_thread);
    QVERIFY(!sync()->_sync_progress_dialog);
    // Not even the lines for buttons 0 to 2 were sent: the whole table is translated before the
    // first line goes out, so a bad entry does not leave the keypad half written.
    QVERIFY(commands_received().isEmpty());
}

void TestSyncController::cancel_stops_the_write_back_mid_way() {
    // At 100 ms a line, the 33 lines take over three seconds, which leaves time to cancel among
    // them.
    OnboardSyncWorker::LINE_INTERVAL_MS = 100;
    leave_progress_dialog_open();
    QSignalSpy failed(sync(), &SyncController::sync_failed);
    QSignalSpy completed(sync(), &SyncController::sync_completed);
    app->device.clear_received();
    sync()->_handle_sync_request(empty_table(3));
    // The third line has arrived, hence the lower bound of 3 further down.
    QVERIFY(app->device.wait_for_line("DEL_MACRO:0:2"));
    QPointer<QProgressDialog> progress = sync()->_sync_progress_dialog;
    QVERIFY(progress && progress->isVisible());
    // The progress dialog has a single push button, Cancel.
    progress->findChild<QPushButton*>()->click();

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    // The reference to the thread is cleared when the thread has finished, which can be later than
    // the failure signal. It is therefore waited for and not checked at once.
    QTRY_VERIFY(!sync()->_sync_thread);
    QCOMPARE(completed.count(), 0);
    QVERIFY(failed.first().first().toString().startsWith("Sincronización cancelada tras "));
    const qsizetype sent = commands_received().size();
    // How many lines were out depends on timing, so a range is checked: the three waited for at
    // least, and fewer than all 33.
    QVERIFY(sent >= 3 && sent < 33);
    // What was sent is an unbroken run from the start of the table. The comparison list holds
    // layer 0 alone, so the stop is also held to within the first eleven lines.
    QCOMPARE(commands_received(), clear_lines(0, 0, 10).mid(0, sent));
    QVERIFY(app->view()->status_bar->currentMessage() !=
            QStringLiteral("¡Perfil autónomo guardado en el dispositivo!"));
    QVERIFY(seen_titles().contains("Error de Sincronización"));
}

void TestSyncController::cleanup_interrupts_the_pacing_of_a_running_write_back() {
    // Far longer than the shutdown's 2000 ms bound: only an interrupted wait ends in time.
    OnboardSyncWorker::LINE_INTERVAL_MS = 60000;
    leave_progress_dialog_open();
    app->device.clear_received();
    sync()->_handle_sync_request(empty_table(1));
    // The first line goes out without a wait before it. Once it has arrived, the worker is in its
    // pause of 60000 ms.
    QVERIFY(app->device.wait_for_line("DEL_MACRO:0:0"));
    // cleanup() may delete the thread. The pointer then turns null, and the check below accepts
    // that as well as a finished thread.
    QPointer<QThread> thread = sync()->_sync_thread;
    // Started just before the shutdown, so the empty log of the base controller speaks for the
    // shutdown alone.
    LogCapture logs;
    sync()->cleanup();
    QVERIFY(!thread || thread->isFinished());
    QVERIFY(logs.messages(kBaseLog).isEmpty());
    QVERIFY(!sync()->_sync_thread);
    // The progress dialog may go a little later than cleanup() returns, so it is given time.
    QTRY_VERIFY(!sync()->_sync_progress_dialog);
}

void TestSyncController::unplugged_mid_write_reports_the_error() {
    OnboardSyncWorker::LINE_INTERVAL_MS = 50;
    leave_progress_dialog_open();
    QSignalSpy failed(sync(), &SyncController::sync_failed);
    QSignalSpy completed(sync(), &SyncController::sync_completed);
    app->device.clear_received();
    sync()->_handle_sync_request(empty_table(3));
    // Two lines are through, so the link is lost in the middle of the table and not before it.
    QVERIFY(app->device.wait_for_line("DEL_MACRO:0:1"));
    app->device.close_device();

    // The failure must be signalled exactly once, even though the loss of the port is noticed
    // elsewhere too.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QTRY_VERIFY(!sync()->_sync_thread);
    QCOMPARE(completed.count(), 0);
    QTRY_VERIFY(seen_titles().contains("Error de Sincronización"));
    // The lost connection gets a message of its own beside the failed write-back. Their order is
    // left open, so each title is looked for separately.
    QVERIFY(seen_titles().contains("Connection Lost"));
}

void TestSyncController::stale_thread_finish_keeps_the_newer_reference() {
    QThread older;
    QThread newer;
    connect(&older, &QThread::finished, sync(), &SyncController::_on_sync_thread_finished);
    bool delivered = false;
    // Connected after the slot under test and with the same receiver, so it is delivered after it.
    // Once this flag is set, the slot has already run.
    connect(&older, &QThread::finished, sync(), [&] { delivered = true; });
    // This thread is not started. It only has to be a different one from the thread that finishes.
    sync()->_sync_thread = &newer;
    older.start();
    older.quit();
    QVERIFY(older.wait(5000));
    // The signal comes from the other thread and is queued. wait() does not run the event loop, so
    // the delivery happens here.
    QTRY_VERIFY(delivered);
    // The slot may clear the reference only for the thread it belongs to. Otherwise a late signal
    // from an old write-back would make a running one look finished.
    QCOMPARE(sync()->_sync_thread.data(), &newer);
    // Dropped while both local threads still exist, so the teardown does not take one of them for
    // a write-back to be ended.
    sync()->_sync_thread.clear();
}

// The window's thin bar is for the running macro: a dialog's bar keeps room for its percentage.
void TestSyncController::progress_dialog_shows_its_percentage_whole() {
    // Stops the write-back after its first line for as long as the test looks at the dialog.
    OnboardSyncWorker::LINE_INTERVAL_MS = 60000;
    leave_progress_dialog_open();
    sync()->_handle_sync_request(empty_table(1));
    QVERIFY(app->device.wait_for_line("DEL_MACRO:0:0"));
    QProgressDialog* progress = sync()->_sync_progress_dialog;
    QVERIFY(progress && progress->isVisible());
    // One line of eleven is 9.09 percent, shown as 9.
    QTRY_COMPARE(progress->value(), 9);
    auto* bar = progress->findChild<QProgressBar*>();
    QVERIFY(bar->isTextVisible());
    // The height of the text is the measure: a lower bar would cut off its digits. The actual
    // height is printed on failure.
    QVERIFY2(bar->height() >= bar->fontMetrics().height(),
             qPrintable(QString::number(bar->height())));
    // Ends the worker in its long pause, which would otherwise last a minute.
    sync()->cleanup();
}

void TestSyncController::each_write_back_outcome_then_close_data() {
    QTest::addColumn<QString>("outcome");
    // The row's name is also its data: the test picks its preparations and its expectations by
    // comparing this text.
    for (const char* outcome : {"refused", "cancelled", "lost link", "translator failure",
                                "sync already running", "success"})
        QTest::newRow(outcome) << QString::fromLatin1(outcome);
}

void TestSyncController::each_write_back_outcome_then_close() {
    QFETCH(QString, outcome);
    const bool succeeds = outcome == "success";
    // These outcomes need something to happen while lines are still going out. Eleven lines at 100
    // ms take about a second, against some 20 ms for the other rows.
    const bool paced =
        outcome == "cancelled" || outcome == "lost link" || outcome == "sync already running";
    OnboardSyncWorker::LINE_INTERVAL_MS = paced ? 100 : 2;
    OnboardConfig table = empty_table(1);
    // Button 0 starts as the text "a", so typing "b" changes exactly one button, the number that
    // the footer shows.
    table.find(0)->insert(0, Action(ActionType::WRITE_TEXT, JsonObject{{"text", "a"}}));
    if (outcome == "translator failure")
        table.find(0)->insert(5, Action(ActionType::KEYSTROKE, JsonObject{{"keys", 5}}));
    // Message boxes get their default answer, the question about unsaved edits Discard.
    answerer->set_default_button(QMessageBox::Discard);
    if (outcome == "sync already running") {
        // Eleven lines, 100 ms apart: it runs while the editor is open, and ends there.
        leave_progress_dialog_open();
        // This table is separate from the one that the editor will show. The write-back runs on
        // its own while Save is tried.
        sync()->_handle_sync_request(empty_table(1));
        // Waits until the progress dialog has used up its answer, so that the answer queued next
        // meets the editor.
        QVERIFY(answerer->wait_for(1));
        QVERIFY(sync()->_sync_thread);
    }

    QPointer<OnboardProfileEditorDialog> editor;
    // Copied just before closing, because the label goes away with the editor.
    QString footer_at_close;
    const auto close_editor = [&] {
        // Put off to the event loop so that the signal or click that led here finishes first. With
        // the editor as context, nothing runs if it has been destroyed meanwhile.
        QTimer::singleShot(0, editor, [&] {
            footer_at_close = editor->findChild<QLabel*>("changesLabel")->text();
            editor->findChild<QPushButton*>("closeButton")->click();
        });
    };
    answerer->answer_with([&](QWidget* dialog) {
        editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
        if (!editor)
            return false;
        // The edit is made while the session is still Pro. The "refused" row changes the edition
        // after it, so the refusal meets a table with unsaved edits.
        type_text_into(editor, 0, 0, "b");
        if (outcome == "refused")
            app->session()->set_edition(Edition::COMMUNITY);
        // Runs once this answer has returned: Save may open further modal dialogs, which the
        // answerer has to be free to handle.
        QTimer::singleShot(0, editor, [&] {
            editor->save_button()->click();
            // These end inside the click: an error box, or nothing at all.
            if (outcome == "refused" || outcome == "translator failure")
                close_editor();
        });
        return true;
    });
    // Only these rows get as far as a progress dialog after Save. It opens after the editor, so
    // its answer is queued after the editor's.
    if (outcome == "cancelled" || outcome == "lost link" || succeeds)
        leave_progress_dialog_open();
    if (outcome == "cancelled" || outcome == "lost link") {
        connect(&app->device, &ScriptedDevice::line_received, sync(), [&](const QString& line) {
            // The second line: the progress dialog has been seen by then.
            if (line != QLatin1String("DEL_MACRO:0:1"))
                return;
            if (outcome == "lost link")
                app->device.close_device();
            else if (sync()->_sync_progress_dialog)
                sync()->_sync_progress_dialog->findChild<QPushButton*>()->click();
        });
        // Both a cancelled and an interrupted write-back end in sync_failed, and the editor is
        // closed from there.
        connect(sync(), &SyncController::sync_failed, sync(), close_editor);
    } else if (succeeds || outcome == "sync already running") {
        // In the "sync already running" row this signal belongs to the earlier write-back, of the
        // empty table. The editor must not take that success for its own.
        connect(sync(), &SyncController::sync_completed, sync(), close_editor);
    }

    sync()->_show_config_dialog_with_data(table);

    // Checked without waiting: the call above returns when the editor has closed.
    QVERIFY(editor.isNull() || !editor->isVisible());
    if (succeeds) {
        // After a success the footer still counts the change but no longer calls it missing on the
        // keypad, and closing asks nothing.
        QCOMPARE(footer_at_close, QStringLiteral("1 button changed"));
        QVERIFY(!seen_titles().contains("Unsaved changes"));
        QVERIFY(app->device.has_received("SET_MACRO:0:0:TEXT:b"));
    } else {
        // In all the other outcomes the edit counts as unsaved, and the question about it comes
        // exactly once. It is answered with Discard, so the editor does close.
        QCOMPARE(footer_at_close, QStringLiteral("1 button changed, not yet on the keypad"));
        QCOMPARE(seen_titles().count("Unsaved changes"), 1);
    }
    // The edited text must not slip into the write-back that was already under way.
    if (outcome == "sync already running")
        QVERIFY(!app->device.has_received("SET_MACRO:0:0:TEXT:b"));
    QTRY_VERIFY(!sync()->_sync_thread);
}

void TestSyncController::entries_not_read_get_no_line_data() {
    QTest::addColumn<QStringList>("reply"); // to "GET_MACROS"; empty: no answer at all
    QTest::addColumn<int>("layer");         // where the one edit goes: a text macro "x"
    QTest::addColumn<int>("button");
    QTest::addColumn<QStringList>("lines"); // the command lines the keypad then receives
    QTest::addColumn<bool>("warns");        // a warning comes before the editor
    const QString begin = QStringLiteral("BEGIN_MACRO_JSON");
    const QString end = QStringLiteral("END_MACRO_JSON");
    // Nothing was read, so the empty table in the editor says nothing about the keypad. One line
    // goes out, for the edited button; clear lines for the other ten would wipe macros that the
    // host has not seen.
    QTest::newRow("time-out") << QStringList{} << 0 << 2 << QStringList{"SET_MACRO:0:2:TEXT:x"}
                              << true;
    QTest::newRow("unreadable reply") << QStringList{begin, R"({"0": [)", end} << 0 << 2
                                      << QStringList{"SET_MACRO:0:2:TEXT:x"} << true;
    // Layer 0 came as a list and counts as read: its text is written back, and the buttons 1 to 10
    // beyond it are cleared. Layer 1 is a number and not a layer, so only the button edited there
    // gets a line.
    QTest::newRow("layer of another kind")
        << QStringList{begin, R"({"0": [{"type": "TEXT", "data": "a"}], "1": 7})", end} << 1 << 3
        << QStringList{"SET_MACRO:0:0:TEXT:a"} + clear_lines(0, 1, 10) +
               QStringList{"SET_MACRO:1:3:TEXT:x"}
        << false;
    // The layer is an object naming buttons 0 and 5, and it says nothing of the rest. One line
    // goes out, for the edited button 1: there are no clear lines, and "zero" and "five" are not
    // sent again either.
    QTest::newRow("layer keyed 0 and 5")
        << QStringList{begin, R"({"0": {"0": {"type": "TEXT", "data": "zero"},)",
                       R"("5": {"type": "TEXT", "data": "five"}}})", end}
        << 0 << 1 << QStringList{"SET_MACRO:0:1:TEXT:x"} << false;
}

void TestSyncController::entries_not_read_get_no_line() {
    QFETCH(QStringList, reply);
    QFETCH(int, layer);
    QFETCH(int, button);
    QFETCH(QStringList, lines);
    // Keeps the row without an answer short. In the other rows the end marker arrives first.
    ONBOARD_CONFIG_TIMEOUT_MS = 300;
    reply_to_get_macros(reply);
    QFETCH(bool, warns);
    // Where a warning comes, it opens before the editor, so its answer has to be queued before the
    // editor's.
    if (warns)
        answerer->answer_button(QMessageBox::Ok); // "Timeout" or "Error de Configuración"
    QPointer<OnboardProfileEditorDialog> editor;
    answerer->answer_with([&](QWidget* dialog) {
        editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
        if (!editor)
            return false;
        type_text_into(editor, layer, button, "x");
        QTimer::singleShot(0, editor, [&] { editor->save_button()->click(); });
        return true;
    });
    leave_progress_dialog_open();
    QSignalSpy completed(sync(), &SyncController::sync_completed);
    close_editor_on_success(&editor);
    app->device.clear_received();

    Q_EMIT app->view()->show_onboard_config_requested();
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() == 1 && editor.isNull(), 15000);
    // The complete list is compared, so a single surplus clear line fails the row.
    QCOMPARE(commands_received(), lines);
}

void TestSyncController::oversized_reply_is_dropped_to_its_end_data() {
    QTest::addColumn<bool>("ends"); // the reply's end marker comes; else the time-out ends it
    QTest::newRow("to its end marker") << true;
    QTest::newRow("to the reply time-out") << false;
}

// The limit is 1048576 characters. The first two long lines bring 800000 and pass; the third makes
// 1200000 and sets off the drop. What follows must be swallowed, since it still belongs to the
// reply.
void TestSyncController::oversized_reply_is_dropped_to_its_end() {
    QFETCH(bool, ends);
    ONBOARD_CONFIG_TIMEOUT_MS = 3000;
    // Over 1 MiB in three lines, then more of the reply: a press inside it is reply text.
    QStringList reply{"BEGIN_MACRO_JSON",
                      QString(400000, 'x'),
                      QString(400000, 'y'),
                      QString(400000, 'z'),
                      "junk-a",
                      "button_pressed:4",
                      "junk-b"};
    // Without the marker, the drop lasts until the time-out set above.
    if (ends)
        reply.append("END_MACRO_JSON");
    reply_to_get_macros(reply);
    // The ids are kept, not just a count: 4 is the press inside the reply and 5 the one sent
    // afterwards.
    QList<int> pressed;
    connect(app->core(), &MainController::visual_feedback_requested, sync(),
            [&](int id) { pressed.append(id); });
    answerer->answer_button(QMessageBox::Ok); // "Error de Configuración"
    bool opened = false;
    close_editor_once_open(&opened);
    LogCapture logs;

    Q_EMIT app->view()->show_onboard_config_requested();
    QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);
    // The editor opens as soon as the limit is passed, while the rest is still being dropped. In
    // this row the drop ends with the timer, and a press sent earlier would be taken for reply
    // text.
    if (!ends)
        QTRY_VERIFY_WITH_TIMEOUT(!sync()->_timeout_timer->isActive(), 10000);
    // Lines are handled in order: once this press is seen, the whole reply has been.
    app->device.press_button(5);
    QTRY_VERIFY_WITH_TIMEOUT(pressed.contains(5), 5000);

    QCOMPARE(pressed, QList<int>{5});
    // One warning in both rows: the time-out that ends the drop does not bring up the "Timeout"
    // message as well.
    QCOMPARE(seen_titles(), (QStringList{"Error de Configuración", "On-board profile"}));
    const QStringList errors = logs.messages(kSyncLog, QtCriticalMsg);
    // Logged once, although further lines of the reply follow the one that passed the limit.
    QCOMPARE(errors, QStringList{"La respuesta del dispositivo supera 1048576 caracteres. Se "
                                 "descarta hasta END_MACRO_JSON."});
    // A line of the reply that got past the drop would be handled as an ordinary line from the
    // device and could show up in this log.
    for (const QString& line : logs.messages("velmora.controllers.main_controller"))
        QVERIFY2(!line.contains("junk") && !line.contains("MACRO_JSON"), qPrintable(line));
    QVERIFY(!sync()->is_waiting_for_config());
}

void TestSyncController::a_new_request_ends_the_drop_of_an_oversized_reply() {
    // Longer than the wait for the second editor, so that editor has to come from the second reply
    // and not from the first request running out of time.
    ONBOARD_CONFIG_TIMEOUT_MS = 10000;
    // Shared with the reply function, which keeps the counter alive for as long as it is held.
    // Being atomic, it may be counted up from another thread.
    auto requests = std::make_shared<std::atomic<int>>(0);
    app->device.set_reply_function([requests](const QString& line) -> std::optional<QStringList> {
        if (line != QLatin1String("GET_MACROS"))
            return std::nullopt;
        // fetch_add gives the value before the increment, so 0 marks the first request. Its two
        // lines make 1200000 characters, over the limit, and no end marker follows.
        if (requests->fetch_add(1) == 0) // never ends
            return QStringList{"BEGIN_MACRO_JSON", QString(600000, 'x'), QString(600000, 'y')};
        return QStringList{"BEGIN_MACRO_JSON", R"({"0": [{"type": "TEXT", "data": "a"}]})",
                           "END_MACRO_JSON"};
    });
    answerer->answer_button(QMessageBox::Ok); // "Error de Configuración"
    std::optional<OnboardConfig> second;
    int opened = 0;
    // Queued twice below, once for each opening. The table is kept from the second one alone; the
    // first shows the empty editor that follows the error.
    const auto editor_answer = [&](QWidget* dialog) {
        auto* editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
        if (!editor)
            return false;
        if (++opened == 2)
            second = editor->edited_config();
        editor->reject();
        return true;
    };
    answerer->answer_with(editor_answer);
    answerer->answer_with(editor_answer);

    Q_EMIT app->view()->show_onboard_config_requested();
    QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 10000);
    // The first reply has not ended, so its remainder would still be dropped. The new request must
    // end that, or its own begin marker and table would be swallowed too.
    Q_EMIT app->view()->show_onboard_config_requested();
    QTRY_COMPARE_WITH_TIMEOUT(opened, 2, 5000);

    // The second round brings the editor with no warning before it.
    QCOMPARE(seen_titles(),
             (QStringList{"Error de Configuración", "On-board profile", "On-board profile"}));
    // Just the one layer of the second reply: nothing of the 'x' and 'y' text was carried over
    // into it.
    QVERIFY(second && second->keys() == QList<int>{0});
    QVERIFY(*second->find(0)->find(0) == Action(ActionType::WRITE_TEXT, JsonObject{{"text", "a"}}));
}

// The application object created here is what lets the harness build the real window and run its
// event loop.
QTEST_MAIN(TestSyncController)
#include "tst_sync_controller.moc"

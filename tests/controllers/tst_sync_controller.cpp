// The on-board table of a Pro keypad end to end: the application as the entry point builds it,
// connected to the scripted keypad on a pseudo-terminal. The table is read (framing, the
// heartbeat's answers and presses during the read, the time-out, an unreadable reply), edited
// in the real editor and written back line by line; a write-back is cancelled, loses its link,
// or is refused.

#include "controllers/sync_controller.h"
#include "support/app_harness.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "support/onboard_helpers.h"
#include "views/widgets/onboard_profile_editor_dialog.h"
#include "views/widgets/virtual_keyboard_dialog.h"
#include "workers/onboard_sync_worker.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

const QString kSyncLog = QStringLiteral("velmora.controllers.sync_controller");
const QString kBaseLog = QStringLiteral("velmora.controllers.base_controller");

bool is_command(const QString& line) {
    return line.startsWith(QLatin1String("SET_MACRO:")) ||
           line.startsWith(QLatin1String("DEL_MACRO:"));
}

QStringList clear_lines(int layer, int from, int to) {
    QStringList lines;
    for (int b = from; b <= to; ++b)
        lines.append(QStringLiteral("DEL_MACRO:%1:%2").arg(layer).arg(b));
    return lines;
}

// A table of `layers` layers of empty buttons: one clear line per button.
OnboardConfig empty_table(int layers) {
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

class TestSyncController : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<ModalAnswerer> answerer;
    int saved_timeout = 0;
    int saved_interval = 0;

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
        answerer->answer_with(
            [](QWidget* dialog) { return qobject_cast<QProgressDialog*>(dialog) != nullptr; });
    }
    QStringList seen_titles() const {
        QStringList titles;
        for (const ModalAnswerer::Seen& seen : answerer->seen())
            titles.append(seen.title);
        return titles;
    }

private Q_SLOTS:
    void initTestCase() {
        saved_timeout = ONBOARD_CONFIG_TIMEOUT_MS;
        saved_interval = OnboardSyncWorker::LINE_INTERVAL_MS;
    }
    void init() {
        ONBOARD_CONFIG_TIMEOUT_MS = 5000;
        OnboardSyncWorker::LINE_INTERVAL_MS = 2;
        app = std::make_unique<AppHarness>(ScriptedDevice::Mode::Pro);
        answerer = std::make_unique<ModalAnswerer>();
        answerer->start();
        app->start();
        QVERIFY(app->connect_device());
        QVERIFY(app->session()->is_pro());
    }
    void cleanup() {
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
};

void TestSyncController::reads_edits_and_writes_back_the_table() {
    // A press before the begin marker is collected and dropped with it; the heartbeat's answer
    // inside the reply is no part of the table.
    app->device.set_macros_reply([] {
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
    QSignalSpy pressed(app->core(), &MainController::visual_feedback_requested);
    QPointer<OnboardProfileEditorDialog> editor;
    OnboardConfig shown;
    bool unreadable_marked = false;
    answerer->answer_with([&](QWidget* dialog) {
        editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
        if (!editor)
            return false;
        shown = editor->edited_config();
        unreadable_marked = editor->is_marked_unreadable(0, 0);
        // Button 1 of layer 0 gets Ctrl+X from the virtual keyboard; the rest stays untouched.
        editor->select_layer(0);
        editor->select_button(1);
        // Out of the answer: the keyboard's own modal loop must see the answerer's timer.
        QTimer::singleShot(0, editor, [e = editor] {
            e->keyboard_button()->click();
            e->save_button()->click();
        });
        return true;
    });
    answerer->answer_with([](QWidget* dialog) {
        auto* keyboard = qobject_cast<VirtualKeyboardDialog*>(dialog);
        if (!keyboard)
            return false;
        keyboard->clear_button()->click();
        keyboard->key_button("Ctrl")->click();
        keyboard->key_button("X")->click();
        keyboard->accept_button()->click();
        return true;
    });
    leave_progress_dialog_open();
    QSignalSpy completed(sync(), &SyncController::sync_completed);
    connect(sync(), &SyncController::sync_completed, sync(), [&] {
        if (editor)
            editor->reject();
    });

    Q_EMIT app->view()->show_onboard_config_requested();
    QVERIFY(sync()->is_waiting_for_config());
    QTRY_VERIFY_WITH_TIMEOUT(completed.count() == 1 && editor.isNull(), 15000);

    QCOMPARE(app->device.count_received("GET_MACROS"), 1);
    QCOMPARE(shown.keys(), (QList<int>{2, 0, 1}));
    QVERIFY(*shown.find(2)->find(0) == Action(ActionType::WRITE_TEXT, JsonObject{{"text", "two"}}));
    QVERIFY(unreadable_marked);
    QStringList expected{"SET_MACRO:2:0:TEXT:two"};
    expected += clear_lines(2, 1, 10);
    // Layer 0, button 0 is left alone on the keypad: the host could not read it.
    expected += "SET_MACRO:0:1:KEYS:KEY_LEFT_CTRL,KEY_X";
    expected += clear_lines(0, 2, 10);
    expected += clear_lines(1, 0, 10);
    QCOMPARE(commands_received(), expected);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(app->view()->status_bar->currentMessage(),
             QStringLiteral("¡Perfil autónomo guardado en el dispositivo!"));
    QVERIFY(!sync()->is_waiting_for_config());
    // After the read, presses work again.
    app->device.press_button(4);
    QTRY_COMPARE(pressed.count(), 1);
}

void TestSyncController::
    a_press_inside_the_reply_runs_nothing_and_the_unreadable_reply_warns_first() {
    app->device.set_macros_reply([] {
        return QStringList{"BEGIN_MACRO_JSON", R"({"0": [)", "button_pressed:4", "]}",
                           "END_MACRO_JSON"};
    });
    QSignalSpy pressed(app->core(), &MainController::visual_feedback_requested);
    std::optional<OnboardConfig> opened;
    answerer->answer_button(QMessageBox::Ok);
    answerer->answer_with([&](QWidget* dialog) {
        auto* editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
        if (!editor)
            return false;
        opened = editor->edited_config();
        editor->reject();
        return true;
    });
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
    QVERIFY(logs.messages("velmora.services.onboard_config_parser")
                .contains(QStringLiteral("JSON problemático: {\"0\": [button_pressed:4]}")));
}

void TestSyncController::time_out_warns_then_opens_the_empty_editor() {
    ONBOARD_CONFIG_TIMEOUT_MS = 300;
    app->device.set_reply_function([](const QString& line) -> std::optional<QStringList> {
        if (line == QLatin1String("GET_MACROS"))
            return QStringList{"BEGIN_MACRO_JSON", "{}"}; // never ends
        return std::nullopt;
    });
    bool opened = false;
    answerer->answer_button(QMessageBox::Ok);
    answerer->answer_with([&](QWidget* dialog) {
        auto* editor = qobject_cast<OnboardProfileEditorDialog*>(dialog);
        if (!editor)
            return false;
        opened = true;
        editor->reject();
        return true;
    });
    LogCapture logs;
    Q_EMIT app->view()->show_onboard_config_requested();
    // A second request while the first is pending only logs.
    Q_EMIT app->view()->show_onboard_config_requested();
    QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);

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
        app->view()->connect_button->click();
        QVERIFY(answerer->wait_for(1)); // "Disconnected"
        QVERIFY(!app->serial()->is_connected());
        answerer->clear();
    } else {
        app->session()->set_edition(Edition::COMMUNITY);
    }
    app->device.clear_received();
    LogCapture logs;
    Q_EMIT app->view()->show_onboard_config_requested();
    sync()->_handle_sync_request(empty_table(1));
    QVERIFY(answerer->wait_for(2));

    QCOMPARE(seen_titles(), (QStringList{"Error", "Error de Sincronización"}));
    for (const ModalAnswerer::Seen& seen : answerer->seen())
        QCOMPARE(seen.text, QStringLiteral("No hay un dispositivo Pro conectado."));
    QVERIFY(logs.messages(kSyncLog, QtCriticalMsg)
                .contains(QStringLiteral("Intento de sincronización HID sin conexión Pro.")));
    QVERIFY(!sync()->is_waiting_for_config());
    QVERIFY(!sync()->_sync_thread);
    QVERIFY(!sync()->_sync_progress_dialog);
    QVERIFY(!app->device.has_received("GET_MACROS"));
    QVERIFY(commands_received().isEmpty());
}

void TestSyncController::untranslatable_entry_ends_the_write_back_before_it_starts() {
    OnboardConfig table = empty_table(1);
    table.find(0)->insert(3, Action(ActionType::KEYSTROKE, JsonObject{{"keys", 5}}));
    app->device.clear_received();
    sync()->_handle_sync_request(table);
    QVERIFY(answerer->wait_for(1));
    QCOMPARE(seen_titles(), QStringList{"Error de Sincronización"});
    QVERIFY(answerer->seen().first().text.startsWith(
        "No se pudo preparar la macro de la capa 0, botón 3: "));
    QVERIFY(!sync()->_sync_thread);
    QVERIFY(!sync()->_sync_progress_dialog);
    QVERIFY(commands_received().isEmpty());
}

void TestSyncController::cancel_stops_the_write_back_mid_way() {
    OnboardSyncWorker::LINE_INTERVAL_MS = 100;
    leave_progress_dialog_open();
    QSignalSpy failed(sync(), &SyncController::sync_failed);
    QSignalSpy completed(sync(), &SyncController::sync_completed);
    app->device.clear_received();
    sync()->_handle_sync_request(empty_table(3));
    QVERIFY(app->device.wait_for_line("DEL_MACRO:0:2"));
    QPointer<QProgressDialog> progress = sync()->_sync_progress_dialog;
    QVERIFY(progress && progress->isVisible());
    progress->findChild<QPushButton*>()->click();

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QTRY_VERIFY(!sync()->_sync_thread);
    QCOMPARE(completed.count(), 0);
    QVERIFY(failed.first().first().toString().startsWith("Sincronización cancelada tras "));
    const qsizetype sent = commands_received().size();
    QVERIFY(sent >= 3 && sent < 33);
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
    QVERIFY(app->device.wait_for_line("DEL_MACRO:0:0"));
    QPointer<QThread> thread = sync()->_sync_thread;
    LogCapture logs;
    sync()->cleanup();
    QVERIFY(!thread || thread->isFinished());
    QVERIFY(logs.messages(kBaseLog).isEmpty());
    QVERIFY(!sync()->_sync_thread);
    QTRY_VERIFY(!sync()->_sync_progress_dialog);
}

void TestSyncController::unplugged_mid_write_reports_the_error() {
    OnboardSyncWorker::LINE_INTERVAL_MS = 50;
    leave_progress_dialog_open();
    QSignalSpy failed(sync(), &SyncController::sync_failed);
    QSignalSpy completed(sync(), &SyncController::sync_completed);
    app->device.clear_received();
    sync()->_handle_sync_request(empty_table(3));
    QVERIFY(app->device.wait_for_line("DEL_MACRO:0:1"));
    app->device.close_device();

    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QTRY_VERIFY(!sync()->_sync_thread);
    QCOMPARE(completed.count(), 0);
    QTRY_VERIFY(seen_titles().contains("Error de Sincronización"));
    QVERIFY(seen_titles().contains("Connection Lost"));
}

void TestSyncController::stale_thread_finish_keeps_the_newer_reference() {
    QThread older;
    QThread newer;
    connect(&older, &QThread::finished, sync(), &SyncController::_on_sync_thread_finished);
    bool delivered = false;
    connect(&older, &QThread::finished, sync(), [&] { delivered = true; });
    sync()->_sync_thread = &newer;
    older.start();
    older.quit();
    QVERIFY(older.wait(5000));
    QTRY_VERIFY(delivered);
    QCOMPARE(sync()->_sync_thread.data(), &newer);
    sync()->_sync_thread.clear();
}

QTEST_MAIN(TestSyncController)
#include "tst_sync_controller.moc"

// FlashController with the real pieces around it: the real window (offscreen) with its message
// boxes answered, the serial service with its port listing pointed at a test board, and the real
// flasher service and worker over the stand-in upload tool, a child process under a resource
// root whose path holds blanks.

#include "controllers/flash_controller.h"
#include "platform/serial_port_listing.h"
#include "services/flasher_service.h"
#include "services/serial_service.h"
#include "support/app_loop.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "support/scripted_device.h"
#include "support/standin_tool.h"
#include "support/upload_driver.h"
#include "utils/constants.h"
#include "views/main_window.h"

#include <QAbstractButton>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>

Q_DECLARE_METATYPE(FlashProgressDialog::State)

namespace {

const QString kCategory = QStringLiteral("velmora.controllers.flash_controller");
const QString kPort = QStringLiteral("/dev/ttyACM7");
const QString kUnoHwid = QStringLiteral("USB VID:PID=2341:0043 SER=A1 LOCATION=1-2:1.0");
const QString kProHwid = QStringLiteral("USB VID:PID=2E8A:0005 SER=E661 LOCATION=1-1:1.2");
const QString kThreadFinished = QStringLiteral("Flasher thread finished. Cleaning up reference.");
using State = FlashProgressDialog::State;

// One test's application objects around the controller.
struct Rig {
    LogCapture log;
    StandinTool tool;
    View view;
    SerialService serial;
    std::unique_ptr<FlasherService> service;
    std::unique_ptr<FlashController> controller;
    ModalAnswerer answerer;
    UploadDriver driver;
    int saved_delay = RECONNECT_DELAY_MS;

    explicit Rig(const QString& hwid = kUnoHwid, bool with_service = true) {
        RECONNECT_DELAY_MS = 20;
        set_serial_port_lister([hwid] { return QList<SerialPortEntry>{{kPort, hwid}}; });
        tool.add_firmware();
        tool.script(QStringLiteral("core-list"), {"out arduino:avr 1.8.6\\n"});
        if (with_service)
            service = std::make_unique<FlasherService>();
        controller = std::make_unique<FlashController>(&view, service.get(), &serial);
        answerer.set_default_button(QMessageBox::Ok);
        answerer.start();
    }
    ~Rig() {
        controller->cleanup();
        set_serial_port_lister({});
        RECONNECT_DELAY_MS = saved_delay;
    }

    QStringList seen() const {
        QStringList out;
        for (const ModalAnswerer::Seen& s : answerer.seen())
            out.append(s.class_name == QLatin1String("QMessageBox") ? s.title + " / " + s.text
                                                                    : s.class_name);
        return out;
    }
    int uploads() const {
        int n = 0;
        for (const QStringList& call : tool.calls())
            n += call.first() == QLatin1String("upload");
        return n;
    }
};

// An upload that writes through a child of the tool and succeeds once it has the go-ahead "go".
const QStringList kUploadUntilGo{
    "pid", "child", "out started\\n", "wait go", "out avrdude done.\\n", "exit 0"};

// A scripted answer for the question whether to stop the upload: records what was asked (title,
// text, and whether No is its default) and answers Yes when `stop`, else No (a box without that
// button, which is not the question, gets its OK).
ModalAnswerer::Answer answer_stop_question(QStringList& asked, bool stop) {
    const QMessageBox::StandardButton button = stop ? QMessageBox::Yes : QMessageBox::No;
    return [&asked, button](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box)
            return false;
        const bool no_by_default = box->defaultButton() == box->button(QMessageBox::No) &&
                                   box->standardButtons() == (QMessageBox::Yes | QMessageBox::No);
        asked.append(box->windowTitle() + " / " + box->text() +
                     (no_by_default ? " (Yes/No, No by default)" : ""));
        QAbstractButton* answer =
            box->button(button) ? box->button(button) : box->button(QMessageBox::Ok);
        if (answer)
            answer->click();
        return answer != nullptr;
    };
}

const QString kStopQuestion = QStringLiteral(
    "Stop the Upload? / The firmware upload is still running. If you stop it now, the board may "
    "be left without working firmware.\n\nStop the upload? (Yes/No, No by default)");

// A step that waits until the dialog shows `line`.
UploadDriver::Step until_line(const QString& line, std::function<void()> then = {}) {
    return [line, then](FlashProgressDialog* dialog) {
        if (!UploadDriver::lines(dialog).contains(line))
            return false;
        if (then)
            then();
        return true;
    };
}

} // namespace

class TestFlashController : public QObject {
    Q_OBJECT
private slots:
    void board_detection_data();
    void board_detection();
    void refused_before_any_upload_data();
    void refused_before_any_upload();
    void successful_upload_reconnects_once();
    void no_reconnection_while_a_port_is_open();
    void failed_upload_is_logged_and_shown();
    void a_long_tool_line_shows_as_one_line();
    void second_request_while_uploading_is_refused();
    void shutdown_kills_a_running_tool();
    void late_report_of_an_earlier_thread_keeps_the_newer_one();
    void stopping_a_running_upload_asks_first_data();
    void stopping_a_running_upload_asks_first();
};

void TestFlashController::board_detection_data() {
    QTest::addColumn<QString>("hwid");
    QTest::addColumn<QString>("fqbn");
    QTest::newRow("uno") << kUnoHwid << "arduino:avr:uno";
    QTest::newRow("nano bridge") << "USB VID:PID=1A86:7523 LOCATION=3-1"
                                 << "arduino:avr:nano";
    QTest::newRow("mega") << "USB VID:PID=2341:0042 SER=7"
                          << "arduino:avr:mega";
    QTest::newRow("other letter case") << "USB VID:PID=1a86:7523 LOCATION=3-1"
                                       << "";
    QTest::newRow("no VID:PID=") << "USB 2341:0043 SER=A1"
                                 << "";
    QTest::newRow("no ids at all") << "n/a"
                                   << "";
    QTest::newRow("id only the beginning of the product id") << "USB VID:PID=2341:00431 SER=A1"
                                                             << "arduino:avr:uno";
    // The map's first entry (the Mega) wins over the Nano that the text names first.
    QTest::newRow("two entries") << "VID:PID=1A86:7523 VID:PID=2341:0042"
                                 << "arduino:avr:mega";
    QTest::newRow("a Pro device") << kProHwid << "";
}

void TestFlashController::board_detection() {
    QFETCH(QString, hwid);
    QFETCH(QString, fqbn);
    QCOMPARE(FlashController::_detect_board_type(hwid).value_or(QString()), fqbn);
}

void TestFlashController::refused_before_any_upload_data() {
    QTest::addColumn<QString>("hwid");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("port no longer listed")
        << kUnoHwid << "/dev/ttyGONE"
        << "Detection Error / Could not get hardware details for port /dev/ttyGONE.";
    QTest::newRow("unsupported board")
        << kProHwid << kPort
        << "Unsupported Board / The connected board is not a compatible Arduino Nano, Uno, or "
           "Mega. Flashing has been canceled.";
}

// Both refusals come before anything about the tool: they hold without a flasher service too.
void TestFlashController::refused_before_any_upload() {
    QFETCH(QString, hwid);
    QFETCH(QString, port);
    QFETCH(QString, message);
    Rig rig(hwid, false);
    QSignalSpy failed(rig.controller.get(), &FlashController::flash_failed);
    rig.controller->initiate_flashing(port);
    QCOMPARE(rig.seen(), QStringList{message});
    QVERIFY(!rig.controller->_flasher_thread);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(rig.log.messages(kCategory), QStringList());
}

void TestFlashController::successful_upload_reconnects_once() {
    Rig rig;
    rig.tool.script(QStringLiteral("upload"),
                    {"out Writing | ####\\r\\n", "wait go", "out avrdude done.\\n", "exit 0"});
    FlashController* controller = rig.controller.get();
    QStringList order;
    rig.driver.then(until_line("Writing | ####", [&] {
        // The tool is still running (it waits for the go-ahead): neither Esc nor the window's
        // close button ends the dialog now.
        auto* dialog = qobject_cast<FlashProgressDialog*>(QApplication::activeModalWidget());
        dialog->reject();
        dialog->close();
        QVERIFY(dialog->isVisible());
        rig.tool.release(QStringLiteral("go"));
    }));
    connect(controller, &FlashController::flash_completed, this, [&] {
        order.append(rig.driver.boxes);
        order.append(QStringLiteral("flash_completed"));
    });
    connect(controller, &FlashController::reconnect_requested, this,
            [&] { order.append(QStringLiteral("reconnect_requested")); });

    controller->initiate_flashing(kPort);

    QCOMPARE(rig.driver.closed_states, QList<State>{State::Succeeded});
    QCOMPARE(rig.driver.closed_logs.value(0),
             (QStringList{"Preparing to flash arduino:avr:uno on " + kPort + "...",
                          "Writing | ####", "avrdude done.", "Flash completed successfully!"}));
    QTRY_VERIFY(order.contains(QStringLiteral("reconnect_requested")));
    // A second request would come one delay later: wait for it before counting.
    QTest::qWait(RECONNECT_DELAY_MS + 250);
    QCOMPARE(order, (QStringList{"Flash Successful / Firmware loaded! Let's connect again. "
                                 "(upload succeeded)",
                                 "flash_completed", "reconnect_requested"}));
    QCOMPARE(rig.log.count(kCategory, "Starting flashing process for arduino:avr:uno on " + kPort),
             1);
    QTRY_VERIFY(!controller->_flasher_thread);
}

// The reconnection is a press of the connect button, which would close a port the user opened
// meanwhile.
void TestFlashController::no_reconnection_while_a_port_is_open() {
    const int saved_settle = PORT_OPEN_SETTLE_MS;
    PORT_OPEN_SETTLE_MS = 0;
    ScriptedDevice device(ScriptedDevice::Mode::Community);
    Rig rig;
    QSignalSpy reconnect(rig.controller.get(), &FlashController::reconnect_requested);
    // Before the reconnection's delay starts.
    connect(rig.controller.get(), &FlashController::flash_completed, this,
            [&] { rig.serial.connect(device.slave_path()); });
    rig.controller->initiate_flashing(kPort);
    QTRY_COMPARE(
        rig.log.count(kCategory, "A port is open already; no reconnection after the upload."), 1);
    QCOMPARE(reconnect.count(), 0);
    QVERIFY(rig.serial.is_connected());
    rig.serial.disconnect();
    PORT_OPEN_SETTLE_MS = saved_settle;
}

void TestFlashController::failed_upload_is_logged_and_shown() {
    Rig rig;
    rig.tool.script(QStringLiteral("upload"), {"out avrdude: not in sync\\n", "exit 1"});
    FlashController* controller = rig.controller.get();
    QStringList failed;
    connect(controller, &FlashController::flash_failed, this, [&](const QString& message) {
        // The dialog has shown the failure before the controller hears of it.
        const auto* dialog = qobject_cast<FlashProgressDialog*>(QApplication::activeModalWidget());
        failed.append(message + (dialog && dialog->state() == State::Failed ? " (shown)" : ""));
    });
    QSignalSpy completed(controller, &FlashController::flash_completed);

    controller->initiate_flashing(kPort);

    QCOMPARE(rig.driver.boxes, QStringList());
    QCOMPARE(rig.driver.closed_states, QList<State>{State::Failed});
    const QString command = rig.service->cli_path + " upload -p " + kPort +
                            " --fqbn arduino:avr:uno -i " + rig.tool.image("Velmora_V1_Uno.hex") +
                            " --verify";
    const QString error = "Command '" + command + "' returned non-zero exit status 1.";
    QCOMPARE(failed, QStringList{error + " (shown)"});
    QCOMPARE(rig.log.messages(kCategory, QtCriticalMsg), QStringList{"Flash failed: " + error});
    QCOMPARE(rig.driver.closed_logs.value(0).mid(1),
             (QStringList{"avrdude: not in sync", "Unexpected ERROR: " + error,
                          "Error during flashing: " + error}));
    QCOMPARE(completed.count(), 0);
}

// The pieces the service cuts a long line into reach the dialog as one line, shown cut to its
// start with the count of the rest.
void TestFlashController::a_long_tool_line_shows_as_one_line() {
    Rig rig;
    constexpr qsizetype length = 2 * FlasherService::MAX_LINE_CHARS + 100;
    rig.tool.script(QStringLiteral("upload"),
                    {"out " + QString(length, 'x') + "\\nVerified OK\\n", "exit 0"});

    rig.controller->initiate_flashing(kPort);

    const qsizetype shown = FlashProgressDialog::MAX_SHOWN_LINE_CHARS;
    QCOMPARE(rig.driver.closed_logs.value(0),
             (QStringList{"Preparing to flash arduino:avr:uno on " + kPort + "...",
                          QString(shown, 'x') + "… (" + QLocale().toString(qint64(length - shown)) +
                              " more characters)",
                          "Verified OK", "Flash completed successfully!"}));
}

// Waiting for the running upload would hold the window for as long as the tool runs.
void TestFlashController::second_request_while_uploading_is_refused() {
    Rig rig;
    rig.tool.script(QStringLiteral("upload"), {"out started\\n", "wait go", "exit 0"});
    FlashController* controller = rig.controller.get();
    QPointer<QThread> running;
    rig.driver.then(until_line("started", [&] {
        running = controller->_flasher_thread;
        controller->initiate_flashing(kPort);
        QCOMPARE(controller->_flasher_thread, running);
        rig.tool.release(QStringLiteral("go"));
    }));

    controller->initiate_flashing(kPort);

    QCOMPARE(rig.driver.boxes,
             (QStringList{"Flash in Progress / A firmware upload is already running. Wait until "
                          "it has finished before starting another one. (upload running)",
                          "Flash Successful / Firmware loaded! Let's connect again. (upload "
                          "succeeded)"}));
    QCOMPARE(rig.driver.closed_states, QList<State>{State::Succeeded});
    QCOMPARE(rig.uploads(), 1);
    QCOMPARE(rig.log.messages(kCategory, QtInfoMsg).filter("Starting flashing process").size(), 1);
}

// At shutdown the tool is killed rather than left holding the port.
void TestFlashController::shutdown_kills_a_running_tool() {
    Rig rig;
    rig.tool.script(QStringLiteral("upload"), {"pid", "out started\\n", "wait never", "exit 0"});
    FlashController* controller = rig.controller.get();
    QPointer<QThread> thread;
    rig.driver.then(until_line("started", [&] {
        thread = controller->_flasher_thread;
        controller->cleanup();
        QVERIFY(!controller->_flasher_thread);
        QVERIFY(!thread || thread->isFinished());
        QVERIFY(rig.tool.pid().has_value());
        QVERIFY(!rig.tool.still_running());
    }));

    controller->initiate_flashing(kPort);

    QCOMPARE(rig.driver.closed_states, QList<State>{State::Failed});
    QCOMPARE(rig.log.messages(kCategory, QtCriticalMsg),
             QStringList{"Flash failed: The upload tool was stopped."});
    QCOMPARE(rig.log.messages("velmora.controllers.base_controller"), QStringList());
}

// An upload started after the earlier upload's thread has ended, but before that thread's
// report of its end has arrived: the late report must not drop the newer thread.
void TestFlashController::late_report_of_an_earlier_thread_keeps_the_newer_one() {
    Rig rig;
    rig.tool.script(QStringLiteral("upload"), {"out started\\n", "wait go1", "exit 1"});
    FlashController* controller = rig.controller.get();
    QPointer<QThread> first;
    bool newer_kept = false;
    rig.driver.then(until_line("started", [&] {
        // The first upload ends while the GUI thread is held here, so its thread's report of
        // its end is still queued when the second upload starts.
        first = controller->_flasher_thread;
        rig.tool.release(QStringLiteral("go1"));
        first->quit();
        QVERIFY(first->wait(10000));
        rig.log.clear();
        rig.tool.script(QStringLiteral("upload"), {"out started again\\n", "wait go2", "exit 0"});
        controller->initiate_flashing(kPort);
    }));
    rig.driver.then([&](FlashProgressDialog* dialog) {
        // Inside the second upload's dialog the first thread's report has been delivered.
        if (!UploadDriver::lines(dialog).contains("started again") ||
            rig.log.count(kCategory, kThreadFinished) < 1)
            return false;
        QThread* current = controller->_flasher_thread;
        newer_kept = current && current != first.data() && current->isRunning();
        rig.tool.release(QStringLiteral("go2"));
        return true;
    });

    controller->initiate_flashing(kPort);

    QVERIFY(newer_kept);
    QCOMPARE(rig.uploads(), 2);
    QCOMPARE(rig.driver.closed_states, (QList<State>{State::Succeeded, State::Failed}));
}

void TestFlashController::stopping_a_running_upload_asks_first_data() {
    QTest::addColumn<bool>("quit");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<State>("closed_state");
    // Cancel, then Yes: the tool and its child are stopped, the dialog shows the failure.
    QTest::newRow("cancel, yes") << false << true << APP_LOOP_STILL_RUNNING << State::Failed;
    QTest::newRow("cancel, no") << false << false << APP_LOOP_STILL_RUNNING << State::Succeeded;
    // A quit, then Yes: the tool is stopped and the application quits at once, the dialog with
    // it.
    QTest::newRow("quit, yes") << true << true << 0 << State::Running;
    // No drops the quit: the upload goes on to its end.
    QTest::newRow("quit, no") << true << false << APP_LOOP_STILL_RUNNING << State::Succeeded;
}

void TestFlashController::stopping_a_running_upload_asks_first() {
    QFETCH(bool, quit);
    QFETCH(bool, stop);
    QFETCH(int, exit_code);
    QFETCH(State, closed_state);
    Rig rig;
    rig.tool.script(QStringLiteral("upload"), kUploadUntilGo);
    FlashController* controller = rig.controller.get();
    QStringList asked;
    rig.answerer.answer_with(answer_stop_question(asked, stop));
    QSignalSpy failed(controller, &FlashController::flash_failed);
    QSignalSpy completed(controller, &FlashController::flash_completed);
    bool buttons_while_running = false;
    rig.driver.then(until_line("started", [&] {
        auto* dialog = qobject_cast<FlashProgressDialog*>(QApplication::activeModalWidget());
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("flashCancelButton"));
        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("flashCloseButton"));
        buttons_while_running =
            cancel && cancel->isVisible() && cancel->isEnabled() && close && close->isHidden();
        if (quit)
            QCoreApplication::quit();
        else if (cancel)
            cancel->click();
        if (!stop)
            rig.tool.release(QStringLiteral("go"));
    }));

    QCOMPARE(run_app_loop([&] {
                 controller->initiate_flashing(kPort);
                 return true;
             }),
             exit_code);

    QCOMPARE(asked, QStringList{kStopQuestion});
    QCOMPARE(rig.driver.closed_states, QList<State>{closed_state});
    QCOMPARE(rig.uploads(), 1);
    if (!quit)
        QVERIFY(buttons_while_running);
    if (stop) {
        QTRY_VERIFY_WITH_TIMEOUT(!rig.tool.still_running(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.tool.child_running(), 5000);
        QCOMPARE(completed.count(), 0);
    } else {
        QVERIFY(rig.driver.closed_logs.value(0).contains(QStringLiteral("avrdude done.")));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(failed.count(), 0);
    }
    if (stop && !quit) {
        QCOMPARE(rig.driver.closed_logs.value(0).last(),
                 QStringLiteral("Error during flashing: The upload tool was stopped."));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("The upload tool was stopped."));
    }
}

QTEST_MAIN(TestFlashController)
#include "tst_flash_controller.moc"

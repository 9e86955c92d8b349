// The firmware upload end to end, in the application as the entry point builds it: a silent
// board on a pseudo-terminal (listed as an Uno) fails the handshake, the user accepts the offer,
// the stand-in upload tool "flashes" it, and the application reconnects to the board, which now
// answers as a Community keypad. And a board whose upload could not run (no tool, no image), and
// the session ending in the middle of an upload.

#include "platform/posix/termination_signals.h"
#include "services/flasher_service.h"
#include "support/app_harness.h"
#include "support/app_loop.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "support/standin_tool.h"
#include "support/upload_driver.h"

#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {

const QString kUnoHwid = QStringLiteral("USB VID:PID=2341:0043 SER=A1B2 LOCATION=1-2:1.0");
const AppTimings kTimings{300, 250, 0, 100};

QString offer(const QString& port) {
    return QStringLiteral("Firmware Not Detected / A board was detected on '") + port +
           QStringLiteral("', but it is not responding.\n\nIt likely needs the Velmora "
                          "firmware.\n\nDo you want to upload the firmware to your board now? "
                          "(The process is automatic) (upload none)");
}

// The silent board listed as an Uno, so that the firmware offer can name its board.
void list_as_uno(const ScriptedDevice& device) {
    const QString path = device.slave_path();
    set_serial_port_lister([path] { return QList<SerialPortEntry>{{path, kUnoHwid}}; });
}

} // namespace

class TestFirmwareUpload : public QObject {
    Q_OBJECT
private slots:
    void init() { m_saved_delay = RECONNECT_DELAY_MS; }
    void cleanup() { RECONNECT_DELAY_MS = m_saved_delay; }
    void silent_board_is_flashed_and_reconnected();
    void no_offer_without_the_tool_or_the_image_data();
    void no_offer_without_the_tool_or_the_image();
    // Last: once installed, the signal handling stays for the rest of the process.
    void a_termination_signal_ends_the_upload_without_asking();

private:
    int m_saved_delay = 0;
};

void TestFirmwareUpload::silent_board_is_flashed_and_reconnected() {
    RECONNECT_DELAY_MS = 50;
    StandinTool tool;
    tool.add_firmware();
    tool.script(QStringLiteral("core-list"), {"out arduino:avr 1.8.6 Arduino AVR Boards\\n"});
    tool.script(QStringLiteral("upload"),
                {"out Writing | ######\\r", "wait go", "out \\nVerified OK\\n", "exit 0"});
    AppHarness app(ScriptedDevice::Mode::Silent, kTimings);
    list_as_uno(app.device);
    QVERIFY(app.host->flasher_service());
    ModalAnswerer answerer;
    answerer.answer_button(QMessageBox::Yes);
    answerer.set_default_button(QMessageBox::Ok);
    answerer.start();
    UploadDriver driver;
    // The board takes the new firmware while the tool writes it.
    driver.then([&](FlashProgressDialog* dialog) {
        if (!UploadDriver::lines(dialog).contains(QStringLiteral("Writing | ######")))
            return false;
        app.device.set_mode(ScriptedDevice::Mode::Community);
        tool.release(QStringLiteral("go"));
        return true;
    });
    app.start();

    // One press of connect: the failed handshake, the offer, the upload and the reconnection
    // that ends in a Community session.
    QVERIFY(app.connect_device(20000));

    const QString port = app.device.slave_path();
    QCOMPARE(driver.boxes, (QStringList{offer(port), "Flash Successful / Firmware loaded! Let's "
                                                     "connect again. (upload succeeded)"}));
    QCOMPARE(tool.calls(),
             (QList<QStringList>{{"core", "list"},
                                 {"upload", "-p", port, "--fqbn", "arduino:avr:uno", "-i",
                                  tool.image("Velmora_V1_Uno.hex"), "--verify"}}));
    QTRY_COMPARE(driver.closed_logs.size(), 1);
    QCOMPARE(driver.closed_logs.first(),
             (QStringList{"Preparing to flash arduino:avr:uno on " + port + "...",
                          "Writing | ######", "Verified OK", "Flash completed successfully!"}));
    QCOMPARE(app.session()->get_current_edition(), Edition::COMMUNITY);
    QVERIFY(app.serial()->is_connected());
    // The reconnection was one more run of the handshake.
    QCOMPARE(app.device.count_received(QStringLiteral("PING_VELMORA")), 2);
}

void TestFirmwareUpload::no_offer_without_the_tool_or_the_image_data() {
    QTest::addColumn<bool>("with_tool");
    QTest::addColumn<bool>("with_image");
    QTest::newRow("no tool") << false << true;
    QTest::newRow("no image") << true << false;
    QTest::newRow("neither") << false << false;
}

// An upload that cannot run is not offered: in place of the question an OK box says what is
// missing and where it belongs, and nothing runs.
void TestFirmwareUpload::no_offer_without_the_tool_or_the_image() {
    QFETCH(bool, with_tool);
    QFETCH(bool, with_image);
    StandinTool tool;
    if (!with_tool)
        tool.remove_tool();
    if (with_image)
        tool.add_firmware();
    LogCapture log;
    AppHarness app(ScriptedDevice::Mode::Silent, kTimings);
    list_as_uno(app.device);
    QCOMPARE(bool(app.host->flasher_service()), with_tool);
    if (!with_tool)
        QCOMPARE(log.messages(QStringLiteral("velmora.main"), QtWarningMsg),
                 QStringList{"arduino-cli not found at: " + tool.tool_path});

    ModalAnswerer answerer;
    QMessageBox::StandardButtons buttons;
    answerer.answer_with([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box)
            return false;
        buttons = box->standardButtons();
        // Declines a question; takes the only button of a message.
        box->button(buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok)->click();
        return true;
    });
    answerer.set_default_button(QMessageBox::Ok);
    answerer.start();
    UploadDriver driver;
    app.start();
    QTRY_COMPARE(app.view()->connection_bar()->selected_port(), app.device.slave_path());
    app.view()->connect_button->click();
    QVERIFY(answerer.wait_for(1, 10000));

    QStringList missing;
    if (!with_tool)
        missing.append("The upload tool: " + tool.tool_path);
    if (!with_image)
        missing.append("The image for Uno boards: " + tool.image("Velmora_V1_Uno.hex"));
    const QString port = app.device.slave_path();
    QCOMPARE(driver.boxes,
             QStringList{"Firmware Not Detected / A board was detected on '" + port +
                         "', but it is not responding.\n\nIt likely needs the Velmora "
                         "firmware.\n\nVelmora cannot upload it: these files are missing. Put "
                         "each where it belongs, then connect again.\n\n" +
                         missing.join('\n') + " (upload none)"});
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answerer.count(), 1);
    QVERIFY(driver.closed_states.isEmpty());
    QVERIFY(tool.calls().isEmpty());
    QCOMPARE(app.session()->get_current_edition(), SessionService().get_current_edition());
    QVERIFY(!app.serial()->is_connected());

    // The rest of the application works as before.
    app.device.set_mode(ScriptedDevice::Mode::Community);
    QVERIFY(app.connect_device(10000));
    QCOMPARE(app.session()->get_current_edition(), Edition::COMMUNITY);
}

// The session ending (SIGTERM) during an upload: nothing is asked, the application's loop ends,
// and the shutdown ends the tool together with the child it writes through.
void TestFirmwareUpload::a_termination_signal_ends_the_upload_without_asking() {
    platform::quit_on_termination_signals(qApp);
    StandinTool tool;
    tool.add_firmware();
    tool.script(QStringLiteral("core-list"), {"out arduino:avr 1.8.6 Arduino AVR Boards\\n"});
    tool.script(QStringLiteral("upload"), {"pid", "child", "out Writing\\n", "wait never"});
    AppHarness app(ScriptedDevice::Mode::Silent, kTimings);
    list_as_uno(app.device);
    ModalAnswerer answerer;
    answerer.answer_button(QMessageBox::Yes);
    answerer.start();
    UploadDriver driver;
    driver.then([&](FlashProgressDialog* dialog) {
        if (!UploadDriver::lines(dialog).contains(QStringLiteral("Writing")))
            return false;
        ::kill(::getpid(), SIGTERM);
        return true;
    });
    app.start();

    const int exit_code = run_app_loop([&] {
        QDeadlineTimer deadline(10000);
        while (app.view()->connection_bar()->selected_port() != app.device.slave_path() &&
               !deadline.hasExpired())
            QTest::qWait(5);
        app.view()->connect_button->click();
        return false;
    });
    app.host->shutdown();

    QCOMPARE(exit_code, 0);
    QVERIFY(platform::termination_requested());
    QCOMPARE(driver.boxes, QStringList{offer(app.device.slave_path())});
    QVERIFY(tool.pid().has_value());
    QTRY_VERIFY_WITH_TIMEOUT(!tool.still_running(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!tool.child_running(), 5000);
}

QTEST_MAIN(TestFirmwareUpload)
#include "tst_firmware_upload.moc"

// The firmware upload end to end, in the application as the entry point builds it: a silent
// board on a pseudo-terminal (listed as an Uno) fails the handshake, the user accepts the offer,
// the stand-in upload tool "flashes" it, and the application reconnects to the board, which now
// answers as a Community keypad. And the same offer on a machine without the upload tool.

#include "services/flasher_service.h"
#include "support/app_harness.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "support/standin_tool.h"
#include "support/upload_driver.h"

#include <QTest>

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
    void application_without_the_tool();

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

void TestFirmwareUpload::application_without_the_tool() {
    StandinTool tool;
    tool.remove_tool();
    LogCapture log;
    AppHarness app(ScriptedDevice::Mode::Silent, kTimings);
    list_as_uno(app.device);
    const QString message = QStringLiteral("arduino-cli not found at: ") + tool.tool_path;
    QVERIFY(!app.host->flasher_service());
    QCOMPARE(log.messages(QStringLiteral("velmora.main"), QtWarningMsg), QStringList{message});

    ModalAnswerer answerer;
    answerer.answer_button(QMessageBox::Yes);
    answerer.set_default_button(QMessageBox::Ok);
    answerer.start();
    UploadDriver driver;
    app.start();
    QTRY_COMPARE(app.view()->connection_bar()->selected_port(), app.device.slave_path());
    app.view()->connect_button->click();
    QTRY_COMPARE_WITH_TIMEOUT(driver.closed_states.size(), 1, 10000);

    QCOMPARE(driver.closed_states.first(), FlashProgressDialog::State::Failed);
    QCOMPARE(driver.closed_logs.first(), QStringList{message});
    QCOMPARE(driver.boxes, QStringList{offer(app.device.slave_path())});
    QCOMPARE(log.messages(QStringLiteral("velmora.controllers.flash_controller"), QtCriticalMsg),
             QStringList{"Flash failed: " + message});
    QVERIFY(tool.calls().isEmpty());

    // The rest of the application works as before.
    app.device.set_mode(ScriptedDevice::Mode::Community);
    QVERIFY(app.connect_device(10000));
    QCOMPARE(app.session()->get_current_edition(), Edition::COMMUNITY);
}

QTEST_MAIN(TestFirmwareUpload)
#include "tst_firmware_upload.moc"

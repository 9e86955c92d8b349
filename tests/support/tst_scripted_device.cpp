// The scripted device itself, seen from a bare serial port on the slave side: the firmware
// answers later tests rely on, the reply hook, presses, and the unplug.

#include "platform/serial_port.h"
#include "platform/serial_port_error.h"
#include "platform/serial_port_factory.h"
#include "support/scripted_device.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using Mode = ScriptedDevice::Mode;
Q_DECLARE_METATYPE(ScriptedDevice::Mode)

class TestScriptedDevice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_like_its_firmware();
    void answers_like_its_firmware_data();
    void reply_function_overrides_the_firmware();
    void records_spaces_and_lines();
    void unplug_hangs_up_the_host();

private:
    // Reads lines from the host side until `count` have arrived or the reads go quiet.
    static QList<QByteArray> read_lines(SerialPort& port, int count) {
        QList<QByteArray> lines;
        while (lines.size() < count) {
            const QByteArray line = port.read_line();
            if (line.isEmpty())
                break;
            lines.append(line);
        }
        return lines;
    }
};

void TestScriptedDevice::answers_like_its_firmware_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QList<QByteArray>>("answer");

    QTest::newRow("pro heartbeat")
        << Mode::Pro << QByteArray("HEARTBEAT\n") << QList<QByteArray>{"ACK_HEARTBEAT\n"};
    QTest::newRow("pro macros") << Mode::Pro << QByteArray("GET_MACROS\n")
                                << QList<QByteArray>{"BEGIN_MACRO_JSON\n", "{}\n",
                                                     "END_MACRO_JSON\n"};
    QTest::newRow("pro ignores ping")
        << Mode::Pro << QByteArray("PING_VELMORA\n") << QList<QByteArray>{};
    QTest::newRow("community ping") << Mode::Community << QByteArray("PING_VELMORA\n")
                                    << QList<QByteArray>{"VELMORA_V1_OK 1.0.0\n"};
    QTest::newRow("community ignores heartbeat")
        << Mode::Community << QByteArray("HEARTBEAT\n") << QList<QByteArray>{};
    QTest::newRow("silent") << Mode::Silent << QByteArray("HEARTBEAT\nPING_VELMORA\n")
                            << QList<QByteArray>{};
}

void TestScriptedDevice::answers_like_its_firmware() {
    QFETCH(Mode, mode);
    QFETCH(QByteArray, sent);
    QFETCH(QList<QByteArray>, answer);

    ScriptedDevice device(mode);
    const std::unique_ptr<SerialPort> host = open_serial_port(device.slave_path(), 9600, 300);
    host->write(sent);
    QCOMPARE(read_lines(*host, int(answer.size()) + 1), answer);
}

void TestScriptedDevice::reply_function_overrides_the_firmware() {
    ScriptedDevice device(Mode::Pro);
    device.set_reply_function([](const QString& line) -> std::optional<QStringList> {
        if (line.startsWith(QLatin1String("SET_MACRO:")))
            return QStringList{QStringLiteral("ACK:") + line.mid(10)};
        if (line == QLatin1String("HEARTBEAT"))
            return QStringList(); // this board stays quiet
        return std::nullopt;
    });
    device.set_macros_reply([] {
        return QStringList{QStringLiteral("BEGIN_MACRO_JSON"), QStringLiteral("{\"0\": {}}"),
                           QStringLiteral("END_MACRO_JSON")};
    });
    const std::unique_ptr<SerialPort> host = open_serial_port(device.slave_path(), 9600, 300);
    host->write("HEARTBEAT\nSET_MACRO:0:1:TEXT:hi\nGET_MACROS\n");
    QCOMPARE(read_lines(*host, 5), (QList<QByteArray>{"ACK:0:1:TEXT:hi\n", "BEGIN_MACRO_JSON\n",
                                                      "{\"0\": {}}\n", "END_MACRO_JSON\n"}));
}

void TestScriptedDevice::records_spaces_and_lines() {
    ScriptedDevice device(Mode::Community);
    QSignalSpy received(&device, &ScriptedDevice::line_received);
    const std::unique_ptr<SerialPort> host = open_serial_port(device.slave_path(), 9600, 300);
    host->write("SPACE:3\nDEL_MACRO:0:2\n");
    QVERIFY(device.wait_for_line(QStringLiteral("DEL_MACRO:0:2")));
    QCOMPARE(device.space(), 3);
    QCOMPARE(device.received_lines(),
             QStringList({QStringLiteral("SPACE:3"), QStringLiteral("DEL_MACRO:0:2")}));
    QCOMPARE(device.received_bytes(), QByteArray("SPACE:3\nDEL_MACRO:0:2\n"));
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.at(1).at(0).toString(), QStringLiteral("DEL_MACRO:0:2"));

    // Presses as each firmware reports them.
    device.press_button(12);
    device.set_mode(Mode::Pro);
    device.press_button(4);
    QCOMPARE(read_lines(*host, 2), (QList<QByteArray>{"button_12\n", "button_pressed:4\n"}));

    device.clear_received();
    QVERIFY(device.received_lines().isEmpty());
}

void TestScriptedDevice::unplug_hangs_up_the_host() {
    ScriptedDevice device(Mode::Pro);
    const std::unique_ptr<SerialPort> host = open_serial_port(device.slave_path(), 9600, 300);
    device.close_device();
    QVERIFY(!device.is_open());
    device.send_line(QStringLiteral("ignored after the unplug"));
    QVERIFY_THROWS_EXCEPTION(SerialPortError, host->read_line());
}

QTEST_GUILESS_MAIN(TestScriptedDevice)
#include "tst_scripted_device.moc"

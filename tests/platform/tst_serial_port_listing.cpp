// Hardware-id texts of listed ports: their form, the USB interface read from sysfs, and the seam
// through which tests hand the listing a set of ports.

#include "platform/posix/sysfs_usb_interface.h"
#include "platform/serial_port_error.h"
#include "platform/serial_port_listing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using OptionalId = std::optional<quint16>;
Q_DECLARE_METATYPE(OptionalId)

class TestSerialPortListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hwid_text();
    void hwid_text_data();
    void interface_from_sysfs();
    void interface_from_sysfs_data();
    void seam_replaces_the_system_listing();
};

void TestSerialPortListing::hwid_text_data() {
    QTest::addColumn<OptionalId>("vid");
    QTest::addColumn<OptionalId>("pid");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("hwid");

    QTest::newRow("pro data interface")
        << OptionalId(0x2E8A) << OptionalId(0x0005) << QStringLiteral("E6614C311B4B6B29")
        << QStringLiteral("1.2")
        << QStringLiteral("USB VID:PID=2E8A:0005 SER=E6614C311B4B6B29 LOCATION=:1.2");
    QTest::newRow("upper-case four-digit ids")
        << OptionalId(0x1a86) << OptionalId(0x7523) << QString() << QStringLiteral("1.0")
        << QStringLiteral("USB VID:PID=1A86:7523 LOCATION=:1.0");
    QTest::newRow("leading zeros") << OptionalId(0x0403) << OptionalId(0x0001) << QString()
                                   << QString() << QStringLiteral("USB VID:PID=0403:0001");
    // A serial number must not bring a '.', a separator or an id of its own into the text.
    QTest::newRow("serial number cleaned")
        << OptionalId(0x2E8A) << OptionalId(0x0005) << QStringLiteral("v1.2 VID:PID=2341:0043")
        << QStringLiteral("1.0")
        << QStringLiteral("USB VID:PID=2E8A:0005 SER=v1_2_VID_PID_2341_0043 LOCATION=:1.0");
    QTest::newRow("hub path refused as location")
        << OptionalId(0x2E8A) << OptionalId(0x0005) << QString() << QStringLiteral("1-1.2:1.0")
        << QStringLiteral("USB VID:PID=2E8A:0005");
    QTest::newRow("no ids") << OptionalId() << OptionalId() << QStringLiteral("X")
                            << QStringLiteral("1.2") << QStringLiteral("n/a");
}

void TestSerialPortListing::hwid_text() {
    QFETCH(OptionalId, vid);
    QFETCH(OptionalId, pid);
    QFETCH(QString, serial);
    QFETCH(QString, location);
    QFETCH(QString, hwid);
    const QString text = make_usb_hwid(vid, pid, serial, location);
    QCOMPARE(text, hwid);
    QVERIFY(text.count(QLatin1Char('.')) <= 1);
}

void TestSerialPortListing::interface_from_sysfs_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("device_target"); // relative to the tree's root; empty: no link
    QTest::addColumn<QString>("location");

    const QString usb = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1");
    // CDC-ACM: the tty's device is the interface itself.
    QTest::newRow("acm data interface")
        << QStringLiteral("ttyACM1") << usb + QStringLiteral("/1-1/1-1.4/1-1.4:1.2")
        << QStringLiteral("1.2");
    QTest::newRow("acm console interface")
        << QStringLiteral("ttyACM0") << usb + QStringLiteral("/1-1/1-1.4/1-1.4:1.0")
        << QStringLiteral("1.0");
    // USB-serial converter: the tty's device hangs below the interface.
    QTest::newRow("usb-serial converter")
        << QStringLiteral("ttyUSB0") << usb + QStringLiteral("/1-2/1-2:1.0/ttyUSB0")
        << QStringLiteral("1.0");
    QTest::newRow("not usb") << QStringLiteral("ttyS0")
                             << QStringLiteral("devices/platform/serial8250") << QString();
    QTest::newRow("no device link") << QStringLiteral("ttyX") << QString() << QString();
    QTest::newRow("name with a path") << QStringLiteral("../ttyACM1") << QString() << QString();
}

void TestSerialPortListing::interface_from_sysfs() {
    QFETCH(QString, port);
    QFETCH(QString, device_target);
    QFETCH(QString, location);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    if (!device_target.isEmpty()) {
        QVERIFY(QDir(root.path()).mkpath(device_target));
        const QString tty_dir = root.path() + QStringLiteral("/class/tty/") + port;
        QVERIFY(QDir().mkpath(tty_dir));
        QVERIFY(QFile::link(root.path() + QLatin1Char('/') + device_target,
                            tty_dir + QStringLiteral("/device")));
    }
    QCOMPARE(sysfs_usb_interface(port, root.path()), location);
}

void TestSerialPortListing::seam_replaces_the_system_listing() {
    const QList<SerialPortEntry> fake = {
        {QStringLiteral("/dev/ttyACM1"), QStringLiteral("USB VID:PID=2E8A:0005 LOCATION=:1.2")},
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB VID:PID=1A86:7523")},
    };
    set_serial_port_lister([&fake] { return fake; });
    QCOMPARE(list_serial_ports(), fake);

    set_serial_port_lister([]() -> QList<SerialPortEntry> {
        throw SerialPortError(QStringLiteral("listing failed"));
    });
    QVERIFY_THROWS_EXCEPTION(SerialPortError, list_serial_ports());

    // Back to the system: whatever it lists, a pseudo-terminal is not among it.
    set_serial_port_lister({});
    for (const SerialPortEntry& entry : list_serial_ports()) {
        QVERIFY2(!entry.device.startsWith(QLatin1String("/dev/pts/")), qPrintable(entry.device));
        QVERIFY(!entry.hwid.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestSerialPortListing)
#include "tst_serial_port_listing.moc"

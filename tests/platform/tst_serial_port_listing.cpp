// Hardware-id texts of listed ports: their form, the USB interface read from sysfs, the listing
// of a sysfs tree, and the seam through which tests hand the listing a set of ports.

#include "platform/posix/sysfs_serial_ports.h"
#include "platform/posix/sysfs_usb_interface.h"
#include "platform/serial_port_error.h"
#include "platform/serial_port_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    void lists_the_ports_of_a_sysfs_tree();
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
    QTest::newRow("location with a trailing line feed refused")
        << OptionalId(0x2E8A) << OptionalId(0x0005) << QString() << QStringLiteral("1.2\n")
        << QStringLiteral("USB VID:PID=2E8A:0005");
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
    QTest::newRow("interface name with a trailing line feed")
        << QStringLiteral("ttyACM2") << usb + QStringLiteral("/1-1/1-1.4/1-1.4:1.2\n") << QString();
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

namespace {

// A sysfs tree in a temporary folder, laid out as the kernel lays it out: /class/tty holds a link
// per tty to its folder under /devices, and a tty with hardware has a "device" link from there.
class FakeSysfs {
public:
    QString root() const { return m_dir.path(); }

    // A tty whose folder is `tty_dir` (below the root), with its "device" link to `device_dir`
    // when that is given, and the link to `driver` from the device when that is given.
    void add_tty(const QString& name, const QString& tty_dir, const QString& device_dir = {},
                 const QString& driver = {}) {
        QVERIFY(QDir(root()).mkpath(tty_dir));
        QVERIFY(QDir(root()).mkpath(QStringLiteral("class/tty")));
        QVERIFY(QFile::link(relative(QStringLiteral("class/tty"), tty_dir),
                            path(QStringLiteral("class/tty/") + name)));
        if (device_dir.isEmpty())
            return;
        QVERIFY(QDir(root()).mkpath(device_dir));
        QVERIFY(
            QFile::link(relative(tty_dir, device_dir), path(tty_dir + QStringLiteral("/device"))));
        if (!driver.isEmpty() &&
            !QFileInfo(path(device_dir + QStringLiteral("/driver"))).isSymLink()) {
            const QString driver_dir = QStringLiteral("bus/platform/drivers/") + driver;
            QVERIFY(QDir(root()).mkpath(driver_dir));
            QVERIFY(QFile::link(relative(device_dir, driver_dir),
                                path(device_dir + QStringLiteral("/driver"))));
        }
    }

    void write(const QString& file, const QByteArray& text) {
        QFile out(path(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text);
    }

private:
    QString path(const QString& below_root) const { return root() + QLatin1Char('/') + below_root; }
    // The kernel's links are relative; a listing must resolve them from the link's folder.
    QString relative(const QString& from_dir, const QString& to) const {
        return QDir(path(from_dir)).relativeFilePath(path(to));
    }

    QTemporaryDir m_dir;
};

} // namespace

void TestSerialPortListing::lists_the_ports_of_a_sysfs_tree() {
    FakeSysfs sysfs;
    const QString hub = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4");
    const QString converter = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-2");
    const QString uarts = QStringLiteral("devices/platform/serial8250");

    // A Pro board: console and data interface of one CDC-ACM device.
    sysfs.add_tty(QStringLiteral("ttyACM0"), hub + QStringLiteral("/1-1.4:1.0/tty/ttyACM0"),
                  hub + QStringLiteral("/1-1.4:1.0"));
    sysfs.add_tty(QStringLiteral("ttyACM1"), hub + QStringLiteral("/1-1.4:1.2/tty/ttyACM1"),
                  hub + QStringLiteral("/1-1.4:1.2"));
    sysfs.write(hub + QStringLiteral("/idVendor"), "2e8a\n");
    sysfs.write(hub + QStringLiteral("/idProduct"), "0005\n");
    sysfs.write(hub + QStringLiteral("/serial"), "E6614C311B4B6B29\n");
    // A USB-serial converter: the tty hangs below the interface; no serial number.
    sysfs.add_tty(QStringLiteral("ttyUSB0"),
                  converter + QStringLiteral("/1-2:1.0/ttyUSB0/tty/ttyUSB0"),
                  converter + QStringLiteral("/1-2:1.0/ttyUSB0"));
    sysfs.write(converter + QStringLiteral("/idVendor"), "1a86\n");
    sysfs.write(converter + QStringLiteral("/idProduct"), "7523\n");
    // A USB device that gives no ids, and one whose serial number holds blanks.
    const QString odd = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-3");
    sysfs.add_tty(QStringLiteral("ttyACM5"), odd + QStringLiteral("/1-3:1.0/tty/ttyACM5"),
                  odd + QStringLiteral("/1-3:1.0"));
    const QString spaced = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-4");
    sysfs.add_tty(QStringLiteral("ttyACM6"), spaced + QStringLiteral("/1-4:1.0/tty/ttyACM6"),
                  spaced + QStringLiteral("/1-4:1.0"));
    sysfs.write(spaced + QStringLiteral("/idVendor"), "2341\n");
    sysfs.write(spaced + QStringLiteral("/idProduct"), "0043\n");
    sysfs.write(spaced + QStringLiteral("/serial"), " 85 7  x.1\n");
    // 8250 UARTs: one with hardware, one the driver registered without any.
    sysfs.add_tty(QStringLiteral("ttyS0"), uarts + QStringLiteral("/tty/ttyS0"), uarts,
                  QStringLiteral("serial8250"));
    sysfs.write(uarts + QStringLiteral("/tty/ttyS0/type"), "4\n");
    sysfs.add_tty(QStringLiteral("ttyS1"), uarts + QStringLiteral("/tty/ttyS1"), uarts,
                  QStringLiteral("serial8250"));
    sysfs.write(uarts + QStringLiteral("/tty/ttyS1/type"), "0\n");
    // A UART of another driver, listed as it is.
    sysfs.add_tty(QStringLiteral("ttyAMA0"), QStringLiteral("devices/platform/uart0/tty/ttyAMA0"),
                  QStringLiteral("devices/platform/uart0"), QStringLiteral("uart-pl011"));
    // Consoles and pseudo-terminals have no device; a Bluetooth tty has none either but is a port.
    for (const char* name : {"tty0", "console", "ptmx", "ttyp0", "rfcomm0"})
        sysfs.add_tty(QString::fromLatin1(name),
                      QStringLiteral("devices/virtual/tty/") + QString::fromLatin1(name));

    const QList<SerialPortEntry> expected = {
        {QStringLiteral("/dev/ttyACM0"),
         QStringLiteral("USB VID:PID=2E8A:0005 SER=E6614C311B4B6B29 LOCATION=:1.0")},
        {QStringLiteral("/dev/ttyACM1"),
         QStringLiteral("USB VID:PID=2E8A:0005 SER=E6614C311B4B6B29 LOCATION=:1.2")},
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("USB VID:PID=1A86:7523 LOCATION=:1.0")},
        {QStringLiteral("/dev/ttyACM5"), QStringLiteral("n/a")},
        {QStringLiteral("/dev/ttyACM6"),
         QStringLiteral("USB VID:PID=2341:0043 SER=85_7_x_1 LOCATION=:1.0")},
        {QStringLiteral("/dev/ttyS0"), QStringLiteral("n/a")},
        {QStringLiteral("/dev/ttyAMA0"), QStringLiteral("n/a")},
        {QStringLiteral("/dev/rfcomm0"), QStringLiteral("n/a")},
    };
    const QList<SerialPortEntry> listed = sysfs_serial_ports(sysfs.root());
    QCOMPARE(listed, expected);

    // The interface in each text is the one the interface lookup finds for that port.
    for (const SerialPortEntry& entry : listed) {
        const QString location = sysfs_usb_interface(entry.device.mid(5), sysfs.root());
        if (entry.hwid != QLatin1String("n/a"))
            QVERIFY2(entry.hwid.endsWith(QStringLiteral("LOCATION=:") + location),
                     qPrintable(entry.hwid));
    }

    QVERIFY(sysfs_serial_ports(sysfs.root() + QStringLiteral("/missing")).isEmpty());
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

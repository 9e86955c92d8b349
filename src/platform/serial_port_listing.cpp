/*
 * Lists serial ports through a replacement lister when one is set, otherwise from sysfs on Linux
 * or QSerialPortInfo elsewhere. The QSerialPortInfo route builds its hardware-id text with
 * make_usb_hwid(). The replacement is process-wide state, reached only under one mutex.
 */
#include "platform/serial_port_listing.h"

#include <QMutex>
#include <QRegularExpression>

#if defined(Q_OS_LINUX)
#include "platform/posix/sysfs_serial_ports.h"
#else
#include "platform/usb_interface.h"

#include <QSerialPortInfo>
#endif

namespace {

// Built on first use, so it is ready even for a caller running during static initialisation.
QMutex& lister_mutex() {
    static QMutex mutex;
    return mutex;
}

SerialPortLister& lister_override() {
    static SerialPortLister lister;
    return lister;
}

QString hex4(quint16 value) {
    // Pads with zeros to four digits: 5 gives "0005", and 0x2e8a gives "2E8A".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// Replaces character by character, so the length stays the same: "E6.61" becomes "E6_61". Letters
// outside ASCII are replaced too.
QString safe_serial(const QString& serial_number) {
    QString safe;
    safe.reserve(serial_number.size());
    for (const QChar c : serial_number) {
        const bool keep = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          c == QLatin1Char('-') || c == QLatin1Char('_');
        safe.append(keep ? c : QLatin1Char('_'));
    }
    return safe;
}

} // namespace

QString make_usb_hwid(std::optional<quint16> vendor_id, std::optional<quint16> product_id,
                      const QString& serial_number, const QString& interface_location) {
    // Tests presence, not value: an id of zero still counts as known.
    if (!vendor_id || !product_id)
        return QStringLiteral("n/a");
    QString text =
        QStringLiteral("USB VID:PID=") + hex4(*vendor_id) + QLatin1Char(':') + hex4(*product_id);
    // Trimmed before the replacement, or outer spaces would turn into underscores and a blank
    // serial number would yield a SER field.
    const QString serial = safe_serial(serial_number.trimmed());
    if (!serial.isEmpty())
        text += QStringLiteral(" SER=") + serial;
    // Only a well-formed "<digits>.<digits>" goes in: it is the one '.' the text may hold. The
    // whole text must match: '$' alone would let a trailing line feed through.
    static const QRegularExpression location_form(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d+\\.\\d+")));
    if (location_form.match(interface_location).hasMatch())
        text += QStringLiteral(" LOCATION=:") + interface_location;
    return text;
}

void set_serial_port_lister(SerialPortLister lister) {
    QMutexLocker lock(&lister_mutex());
    lister_override() = std::move(lister);
}

QList<SerialPortEntry> list_serial_ports() {
    // The copy lets the lister run unlocked, so it may call set_serial_port_lister() itself, and a
    // slow one holds up no other thread.
    SerialPortLister lister;
    {
        QMutexLocker lock(&lister_mutex());
        lister = lister_override();
    }
    if (lister)
        return lister();

#if defined(Q_OS_LINUX)
    // Straight from sysfs: the device watcher lists every second, and a full udev walk of every
    // tty costs far more than these few reads.
    return sysfs_serial_ports(QStringLiteral("/sys"));
#else
    QList<SerialPortEntry> entries;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        std::optional<quint16> vendor;
        std::optional<quint16> product;
        if (info.hasVendorIdentifier())
            vendor = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            product = info.productIdentifier();
        // Looked up only with both ids present, since make_usb_hwid() ignores the location
        // otherwise.
        const QString location =
            vendor && product ? usb_interface_location(info.portName()) : QString();
        entries.append(
            {info.systemLocation(), make_usb_hwid(vendor, product, info.serialNumber(), location)});
    }
    return entries;
#endif
}

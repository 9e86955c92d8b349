#include "platform/posix/sysfs_usb_interface.h"

#include "platform/usb_interface.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QString sysfs_usb_interface(const QString& port_name, const QString& sysfs_root) {
    if (port_name.isEmpty() || port_name.contains(QLatin1Char('/')) ||
        port_name == QLatin1String("..") || port_name == QLatin1String("."))
        return {};
    const QString device_link =
        sysfs_root + QStringLiteral("/class/tty/") + port_name + QStringLiteral("/device");
    QString dir = QFileInfo(device_link).canonicalFilePath();
    if (dir.isEmpty())
        return {};

    // An interface folder is named "<bus>-<port path>:<configuration>.<interface>". A CDC-ACM
    // tty's device is the interface itself; a USB-serial converter's tty hangs one level below.
    static const QRegularExpression interface_name(QStringLiteral("^\\d+-[\\d.]+:(\\d+\\.\\d+)$"));
    for (int level = 0; level < 3 && !dir.isEmpty(); ++level) {
        const QRegularExpressionMatch match = interface_name.match(QFileInfo(dir).fileName());
        if (match.hasMatch())
            return match.captured(1);
        const QString parent = QFileInfo(dir).path();
        if (parent == dir)
            break;
        dir = parent;
    }
    return {};
}

QString usb_interface_location(const QString& port_name) {
    return sysfs_usb_interface(port_name, QStringLiteral("/sys"));
}

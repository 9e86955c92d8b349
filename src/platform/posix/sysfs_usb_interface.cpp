#include "platform/posix/sysfs_usb_interface.h"

#include "platform/usb_interface.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

std::optional<SysfsUsbInterfaceFolder> find_sysfs_usb_interface_folder(const QString& device_dir) {
    // An interface folder is named "<bus>-<port path>:<configuration>.<interface>". A CDC-ACM
    // tty's device is the interface itself; a USB-serial converter's tty hangs one level below.
    // The whole name must match: '$' alone would let a trailing line feed through.
    static const QRegularExpression interface_name(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d+-[\\d.]+:(\\d+\\.\\d+)")));
    QString dir = device_dir;
    for (int level = 0; level < 3 && !dir.isEmpty(); ++level) {
        const QRegularExpressionMatch match = interface_name.match(QFileInfo(dir).fileName());
        if (match.hasMatch())
            return SysfsUsbInterfaceFolder{dir, match.captured(1)};
        const QString parent = QFileInfo(dir).path();
        if (parent == dir)
            break;
        dir = parent;
    }
    return std::nullopt;
}

QString sysfs_usb_interface(const QString& port_name, const QString& sysfs_root) {
    if (port_name.isEmpty() || port_name.contains(QLatin1Char('/')) ||
        port_name == QLatin1String("..") || port_name == QLatin1String("."))
        return {};
    const QString device_link =
        sysfs_root + QStringLiteral("/class/tty/") + port_name + QStringLiteral("/device");
    const QString dir = QFileInfo(device_link).canonicalFilePath();
    if (dir.isEmpty())
        return {};
    const std::optional<SysfsUsbInterfaceFolder> folder = find_sysfs_usb_interface_folder(dir);
    return folder ? folder->location : QString();
}

QString usb_interface_location(const QString& port_name) {
    return sysfs_usb_interface(port_name, QStringLiteral("/sys"));
}

#include "platform/posix/sysfs_serial_ports.h"

#include "platform/posix/sysfs_usb_interface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// The target of the link `path` below the folder `dir_fd`, or nothing when it is no link.
std::optional<QByteArray> read_link(int dir_fd, const QByteArray& path) {
    char target[4096];
    const ssize_t size = ::readlinkat(dir_fd, path.constData(), target, sizeof target);
    if (size <= 0 || size >= ssize_t(sizeof target))
        return std::nullopt;
    return QByteArray(target, size);
}

// A short attribute file (sysfs attributes are one line), without its white space.
QString read_attribute(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[256];
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    return size > 0 ? QString::fromUtf8(text, size).trimmed() : QString();
}

std::optional<quint16> read_id(const QString& path) {
    bool ok = false;
    const uint value = read_attribute(path).toUInt(&ok, 16);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return quint16(value);
}

// `target` read from a link in `dir`, as a path without "." and ".." (sysfs folders hold no
// links on the way, so the text alone resolves it).
QString resolve(const QString& dir, const QByteArray& target) {
    const QString text = QFile::decodeName(target);
    return QDir::cleanPath(text.startsWith(QLatin1Char('/')) ? text
                                                             : dir + QLatin1Char('/') + text);
}

// Ttys without a device that are real ports all the same.
bool is_deviceless_port(const QString& name) {
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("(rfcomm|tnt|ttyGS)\\d+")));
    return form.match(name).hasMatch();
}

struct Listed {
    QString tty_path; // listing order
    SerialPortEntry entry;
};

} // namespace

QList<SerialPortEntry> sysfs_serial_ports(const QString& sysfs_root) {
    const QString class_dir = sysfs_root + QStringLiteral("/class/tty");
    DIR* dir = ::opendir(QFile::encodeName(class_dir).constData());
    if (!dir)
        return {};
    const int dir_fd = ::dirfd(dir);
    const QString no_ids = make_usb_hwid(std::nullopt, std::nullopt, QString(), QString());

    std::vector<Listed> listed;
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        // Most ttys are consoles and pseudo-terminals with no device: one look each.
        const std::optional<QByteArray> device_link = read_link(dir_fd, name + "/device");
        const QString port = QFile::decodeName(name);
        if (!device_link && !is_deviceless_port(port))
            continue;
        // The class folder holds links to the ttys' folders (a tree made by hand may hold the
        // folders themselves).
        const std::optional<QByteArray> tty_link = read_link(dir_fd, name);
        const QString tty_path =
            tty_link ? resolve(class_dir, *tty_link) : class_dir + QLatin1Char('/') + port;
        const QString device = QStringLiteral("/dev/") + port;
        if (!device_link) {
            listed.push_back({tty_path, {device, no_ids}});
            continue;
        }
        // An 8250 driver registers more ports than there are UARTs; the absent ones have type 0.
        const std::optional<QByteArray> driver = read_link(dir_fd, name + "/device/driver");
        if (driver && driver->endsWith("/serial8250")) {
            const QString type = read_attribute(tty_path + QStringLiteral("/type"));
            if (type.isEmpty() || type == QLatin1String("0"))
                continue;
        }

        const QString device_dir = resolve(tty_path, *device_link);
        const std::optional<SysfsUsbInterfaceFolder> interface =
            find_sysfs_usb_interface_folder(device_dir);
        QString hwid = no_ids;
        if (interface) {
            const QString usb_device = QFileInfo(interface->path).path();
            const std::optional<quint16> vendor = read_id(usb_device + QStringLiteral("/idVendor"));
            const std::optional<quint16> product =
                read_id(usb_device + QStringLiteral("/idProduct"));
            const QString serial =
                read_attribute(usb_device + QStringLiteral("/serial")).simplified();
            hwid = make_usb_hwid(vendor, product, serial, interface->location);
        }
        listed.push_back({tty_path, {device, hwid}});
    }
    ::closedir(dir);

    std::sort(listed.begin(), listed.end(),
              [](const Listed& a, const Listed& b) { return a.tty_path < b.tty_path; });
    QList<SerialPortEntry> entries;
    entries.reserve(qsizetype(listed.size()));
    for (Listed& item : listed)
        entries.append(std::move(item.entry));
    return entries;
}

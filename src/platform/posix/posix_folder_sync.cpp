#include "platform/folder_sync.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::optional<QString> sync_folder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    std::optional<QString> failure;
    if (::fsync(fd) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return failure;
}

} // namespace platform

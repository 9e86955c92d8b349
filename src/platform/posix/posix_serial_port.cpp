#include "platform/posix/posix_serial_port.h"

#include "platform/serial_port_error.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

QString errno_text(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool baud_constant(int baud_rate, speed_t* speed) {
    struct Row {
        int rate;
        speed_t constant;
    };
    static const Row rows[] = {
        {50, B50},           {75, B75},         {110, B110},       {134, B134},     {150, B150},
        {200, B200},         {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
        {2400, B2400},       {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
        {57600, B57600},     {115200, B115200}, {230400, B230400},
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B921600
        {921600, B921600},
#endif
#ifdef B1000000
        {1000000, B1000000},
#endif
#ifdef B2000000
        {2000000, B2000000},
#endif
    };
    for (const Row& row : rows) {
        if (row.rate == baud_rate) {
            *speed = row.constant;
            return true;
        }
    }
    return false;
}

bool make_pipe(int fds[2]) {
    if (::pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[i], F_SETFL, ::fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void drain(int fd) {
    char sink[64];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
}

// The group that owns the file at `path`, by name where the system has one for it, else by
// number; empty when the file cannot be looked at.
QString owning_group(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return {};
    const long hint = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? size_t(hint) : size_t(16384));
    group entry{};
    group* found = nullptr;
    int result;
    while ((result = ::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found)) ==
               ERANGE &&
           buffer.size() < (size_t(1) << 20))
        buffer.resize(buffer.size() * 2);
    if (result == 0 && found && found->gr_name && *found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(info.st_gid);
}

using Clock = std::chrono::steady_clock;

const char* const kNoDataText = "device reports readiness to read but returned no data (device "
                                "disconnected or multiple access on port?)";

} // namespace

// Counts a reader or writer as inside the port for as long as it lives.
class PosixSerialPort::Use {
public:
    explicit Use(PosixSerialPort* port) : m_port(port) { m_port->enter(); }
    ~Use() { m_port->leave(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    PosixSerialPort* m_port;
};

std::unique_ptr<PosixSerialPort> PosixSerialPort::open(const QString& device, int baud_rate,
                                                       int read_timeout_ms, int write_timeout_ms) {
    speed_t speed;
    if (!baud_constant(baud_rate, &speed))
        throw SerialPortError(QStringLiteral("Unsupported baud rate: %1").arg(baud_rate));

    const QByteArray path = device.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const QString message =
            QStringLiteral("could not open port %1: %2").arg(device, errno_text(error));
        if (error == EACCES || error == EPERM)
            throw SerialPortAccessError(message, owning_group(path));
        throw SerialPortError(message);
    }

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        throw SerialPortError(
            QStringLiteral("could not configure port %1: %2").arg(device, errno_text(error)));
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8;
#ifdef CRTSCTS
    tio.c_cflag &= ~CRTSCTS;
#endif
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        throw SerialPortError(
            QStringLiteral("could not configure port %1: %2").arg(device, errno_text(error)));
    }

    int close_pipe[2];
    int interrupt_pipe[2];
    if (!make_pipe(close_pipe)) {
        const int error = errno;
        ::close(fd);
        throw SerialPortError(
            QStringLiteral("could not open port %1: %2").arg(device, errno_text(error)));
    }
    if (!make_pipe(interrupt_pipe)) {
        const int error = errno;
        ::close(fd);
        ::close(close_pipe[0]);
        ::close(close_pipe[1]);
        throw SerialPortError(
            QStringLiteral("could not open port %1: %2").arg(device, errno_text(error)));
    }
    return std::unique_ptr<PosixSerialPort>(new PosixSerialPort(
        device, fd, close_pipe, interrupt_pipe, baud_rate, read_timeout_ms, write_timeout_ms));
}

PosixSerialPort::PosixSerialPort(QString name, int fd, int close_pipe[2], int interrupt_pipe[2],
                                 int baud_rate, int read_timeout_ms, int write_timeout_ms)
    : m_name(std::move(name)), m_fd(fd), m_close_read(close_pipe[0]), m_close_write(close_pipe[1]),
      m_interrupt_read(interrupt_pipe[0]), m_interrupt_write(interrupt_pipe[1]),
      m_baud_rate(baud_rate), m_read_timeout_ms(read_timeout_ms),
      m_write_timeout_ms(write_timeout_ms) {}

PosixSerialPort::~PosixSerialPort() {
    try {
        close();
    } catch (...) {
        // Nothing can be reported from a destructor; the descriptors are released regardless.
    }
}

bool PosixSerialPort::is_open() const {
    return !m_closing.load();
}

void PosixSerialPort::enter() {
    std::lock_guard lock(m_users_mutex);
    if (m_closing.load())
        throw SerialPortClosedError(QStringLiteral("Port %1 is closed").arg(m_name));
    ++m_users;
}

void PosixSerialPort::leave() {
    std::lock_guard lock(m_users_mutex);
    if (--m_users == 0)
        m_users_changed.notify_all();
}

QByteArray PosixSerialPort::read_line() {
    std::lock_guard read_lock(m_read_mutex);
    Use use(this);

    if (std::optional<QByteArray> piece = m_pending.take_piece())
        return *piece;

    auto deadline = Clock::now() + std::chrono::milliseconds(m_read_timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            // Silence for the whole time-out: whatever arrived is this read's result.
            return m_pending.take_all();
        }
        pollfd fds[3] = {
            {m_fd, POLLIN, 0}, {m_close_read, POLLIN, 0}, {m_interrupt_read, POLLIN, 0}};
        const int ready = ::poll(fds, 3, int(left.count()) + 1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throw SerialPortError(errno_text(errno));
        }
        if (ready == 0)
            continue;
        if (fds[1].revents != 0 || m_closing.load())
            throw SerialPortClosedError(QStringLiteral("Port %1 was closed").arg(m_name));
        if (fds[2].revents != 0) {
            drain(m_interrupt_read);
            if (m_interrupt_pending.exchange(false))
                return {};
        }
        if (fds[0].revents & POLLIN) {
            char chunk[4096];
            const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            if (got > 0) {
                m_pending.append(chunk, got);
                if (std::optional<QByteArray> piece = m_pending.take_piece())
                    return *piece;
                deadline = Clock::now() + std::chrono::milliseconds(m_read_timeout_ms);
                continue;
            }
            if (got == 0)
                throw SerialPortError(QString::fromLatin1(kNoDataText));
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            throw SerialPortError(errno_text(errno));
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            throw SerialPortError(QString::fromLatin1(kNoDataText));
    }
}

void PosixSerialPort::interrupt_read() {
    if (m_closing.load())
        return;
    m_interrupt_pending.store(true);
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t ignored = ::write(m_interrupt_write, &byte, 1);
}

void PosixSerialPort::write(const QByteArray& data) {
    // Ten bits a byte on the wire; the bound is for a device that stops taking bytes at all.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_write_timeout_ms) +
                          std::chrono::milliseconds(qint64(data.size()) * 10000 / m_baud_rate);
    std::unique_lock write_lock(m_write_mutex, deadline);
    if (!write_lock.owns_lock()) {
        if (m_closing.load())
            throw SerialPortClosedError(QStringLiteral("Port %1 was closed").arg(m_name));
        throw SerialPortError(QStringLiteral("Write timeout"));
    }
    Use use(this);

    const char* next = data.constData();
    qsizetype left = data.size();
    try {
        while (left > 0) {
            const ssize_t sent = ::write(m_fd, next, size_t(left));
            if (sent > 0) {
                next += sent;
                left -= sent;
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                throw SerialPortError(errno_text(errno));
            // The output buffer is full: wait until it drains, the device fails, we are closed
            // or the time is up.
            const auto left_ms =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left_ms <= 0)
                throw SerialPortError(QStringLiteral("Write timeout"));
            pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_close_read, POLLIN, 0}};
            const int ready = ::poll(fds, 2, int(std::min<qint64>(left_ms, INT_MAX)));
            if (ready < 0 && errno != EINTR)
                throw SerialPortError(errno_text(errno));
            if (fds[1].revents != 0 || m_closing.load())
                throw SerialPortClosedError(QStringLiteral("Port %1 was closed").arg(m_name));
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[0].revents & POLLOUT))
                throw SerialPortError(QStringLiteral("Device disconnected while writing"));
        }
    } catch (const SerialPortError&) {
        // What is left stuck in the output buffer is of no use to the device, and a close would
        // wait for it to drain.
        ::tcflush(m_fd, TCOFLUSH);
        throw;
    }
}

void PosixSerialPort::close() {
    std::unique_lock lock(m_users_mutex);
    if (m_closing.exchange(true)) {
        // Someone else is closing: return once the port is released, as a single close would.
        m_users_changed.wait(lock, [this] { return m_released; });
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(m_close_write, &byte, 1);
    m_users_changed.wait(lock, [this] { return m_users == 0; });

    const int result = ::close(m_fd);
    const int error = errno;
    release_descriptors();
    m_released = true;
    m_users_changed.notify_all();
    if (result != 0 && error != EINTR)
        throw SerialPortError(
            QStringLiteral("could not close port %1: %2").arg(m_name, errno_text(error)));
}

void PosixSerialPort::release_descriptors() {
    ::close(m_close_read);
    ::close(m_close_write);
    ::close(m_interrupt_read);
    ::close(m_interrupt_write);
}

/*
 * Plays a keypad over a pseudo-terminal. A reader thread polls the master side, cuts the bytes
 * into lines, records them, and sends back the reply function's answer or the firmware's. Sends
 * from test threads and from the reader share one write path under its own lock, while a second
 * mutex guards the recorded data and the reply settings. A pipe wakes the reader when the device
 * is paused, resumed or closed. Received lines also reach the object's own thread as signals,
 * through a queued call.
 */
#include "support/scripted_device.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Status flags are added to those already set. Close-on-exec keeps child processes from inheriting
// the descriptor and holding the terminal open.
void set_flags(int fd, int flags) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | flags);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// The result can be ignored: the pipe is non-blocking, and if it is full, unread bytes are already
// there to wake the reader.
void wake(int fd) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
}

} // namespace

ScriptedDevice::ScriptedDevice(Mode mode, QObject* parent) : QObject(parent), m_mode(mode) {
    int master = -1;
    char name[256] = {};
    if (::openpty(&master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    m_slave_path = QString::fromLocal8Bit(name);

    // Raw on both ends from the start, so nothing the device writes before the host configures
    // the port is echoed or translated. The device keeps its own slave descriptor open: without
    // it the master would read a hang-up whenever the host has the port closed.
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    set_flags(master, O_NONBLOCK);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);

    if (::pipe(m_wake) != 0)
        throw std::runtime_error("pipe failed");
    set_flags(m_wake[0], O_NONBLOCK);
    set_flags(m_wake[1], O_NONBLOCK);

    m_macros_reply = [] {
        return QStringList{QStringLiteral("BEGIN_MACRO_JSON"), QStringLiteral("{}"),
                           QStringLiteral("END_MACRO_JSON")};
    };
    // Stored before the thread starts, because the reader loads the descriptor once at its
    // beginning.
    m_master.store(master);
    m_reader = std::thread([this] { reader_loop(); });
}

ScriptedDevice::~ScriptedDevice() {
    // Joins the reader first, since it still polls and drains the wake pipe that is closed next.
    close_device();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void ScriptedDevice::set_community_version(const QString& version) {
    std::lock_guard lock(m_mutex);
    m_community_version = version;
}

void ScriptedDevice::set_reply_function(ReplyFunction reply) {
    std::lock_guard lock(m_mutex);
    m_reply = std::move(reply);
}

void ScriptedDevice::set_macros_reply(std::function<QStringList()> reply) {
    std::lock_guard lock(m_mutex);
    m_macros_reply = std::move(reply);
}

void ScriptedDevice::send_line(const QString& text) {
    write_all(text.toUtf8() + '\n');
}

void ScriptedDevice::send_bytes(const QByteArray& bytes) {
    write_all(bytes);
}

void ScriptedDevice::press_button(int n) {
    if (mode() == Mode::Community)
        send_line(QStringLiteral("button_%1").arg(n));
    else
        send_line(QStringLiteral("button_pressed:%1").arg(n));
}

void ScriptedDevice::set_reading_paused(bool paused) {
    m_reading_paused.store(paused);
    // Without this the reader would notice the new state only when its current poll() ends, up to
    // 200 ms later.
    wake(m_wake[1]);
}

int ScriptedDevice::open_slave_descriptors() const {
    struct stat slave {};
    if (::stat(m_slave_path.toLocal8Bit().constData(), &slave) != 0)
        return 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(fds)) {
        struct stat st {};
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Entries such as "." and ".." fail the number test. Descriptors are matched by device
        // number, so it does not matter by which path the terminal was opened.
        if (end != entry->d_name && *end == '\0' && ::fstat(int(fd), &st) == 0 &&
            S_ISCHR(st.st_mode) && st.st_rdev == slave.st_rdev)
            ++count;
    }
    ::closedir(fds);
    return count;
}

QStringList ScriptedDevice::received_lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

QByteArray ScriptedDevice::received_bytes() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

int ScriptedDevice::count_received(const QString& line) const {
    std::lock_guard lock(m_mutex);
    return int(m_lines.count(line));
}

void ScriptedDevice::clear_received() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
    m_bytes.clear();
}

// The predicate runs with `m_mutex` held, so it must not call methods of this device that take the
// same lock, such as received_lines().
std::optional<QString>
ScriptedDevice::wait_for_line(const std::function<bool(const QString&)>& predicate,
                              int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            for (const QString& line : std::as_const(m_lines)) {
                if (predicate(line))
                    return line;
            }
            // Checked after the scan, so lines already received are examined even with a time-out
            // of 0.
            if (deadline.hasExpired())
                return std::nullopt;
            // The wait is short and the lock is released before events are processed, so queued
            // signals and timers of the calling thread keep running between scans.
            m_received_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool ScriptedDevice::wait_for_line(const QString& exact, int timeout_ms) {
    return wait_for_line([&](const QString& line) { return line == exact; }, timeout_ms)
        .has_value();
}

// Can be called repeatedly: the thread is joined once and each descriptor closed once. It must not
// be called from a reply function, which runs on the reader thread and would have that thread join
// itself.
void ScriptedDevice::close_device() {
    std::lock_guard close_lock(m_close_mutex);
    if (m_reader.joinable()) {
        // Set before the write lock is requested, because write_all() gives up on this flag.
        // Otherwise a send stuck on a full terminal could keep the lock, or keep the reader from
        // ending.
        m_stopping.store(true);
        wake(m_wake[1]);
        m_reader.join();
    }
    // Taken under the write lock so that no send is inside write() on the descriptor.
    std::lock_guard write_lock(m_write_mutex);
    // The -1 makes is_open() false and turns later sends into no-ops.
    const int master = m_master.exchange(-1);
    if (master >= 0)
        ::close(master);
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

// The lock is held until the whole buffer is out, so a reply from the reader thread and a line
// sent by the test cannot mix, even when the terminal takes the bytes in several parts.
void ScriptedDevice::write_all(const QByteArray& bytes) {
    std::lock_guard lock(m_write_mutex);
    const int master = m_master.load();
    if (master < 0)
        return;
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && !m_stopping.load()) {
        const ssize_t sent = ::write(master, next, size_t(left));
        if (sent > 0) {
            next += sent;
            left -= sent;
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return; // the host side is gone; a real board's bytes would be lost as well
        // Waits for room in the terminal or for a wake-up. The 100 ms limit makes the loop look at
        // `m_stopping` again even if the reader has already consumed the wake byte.
        pollfd fds[2] = {{master, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 2, 100);
    }
}

void ScriptedDevice::reader_loop() {
    // The copy stays valid for the whole loop, as close_device() joins this thread before closing
    // the descriptor.
    const int master = m_master.load();
    while (!m_stopping.load()) {
        const bool paused = m_reading_paused.load();
        // While paused no input is requested, but poll() reports hang-ups and errors regardless,
        // so `paused` is tested again before reading.
        pollfd fds[2] = {{master, short(paused ? 0 : POLLIN), 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, 200);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            char sink[64];
            // Emptied completely, or the next poll() would return at once; the read end is
            // non-blocking, so the loop ends when nothing is left.
            while (::read(m_wake[0], sink, sizeof sink) > 0) {
            }
        }
        if (paused || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char chunk[4096];
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0) {
            // EIO while no slave is open; the device keeps its own, so this is only transient.
            if (got < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
                return;
            QThread::msleep(5);
            continue;
        }
        QStringList complete;
        {
            std::lock_guard lock(m_mutex);
            m_bytes.append(chunk, got);
            m_partial.append(chunk, got);
            qsizetype end;
            // Reads do not follow line borders: "SPA" and then "CE:2\nHEART" yield the line
            // "SPACE:2" and leave "HEART" for later. Decoding whole lines also keeps a UTF-8
            // character split between two reads intact.
            while ((end = m_partial.indexOf('\n')) >= 0) {
                complete.append(QString::fromUtf8(m_partial.left(end)));
                m_partial.remove(0, end + 1);
            }
        }
        // Runs after the lock is released, since handle_line() takes the same non-recursive mutex.
        for (const QString& line : std::as_const(complete))
            handle_line(line);
    }
}

void ScriptedDevice::handle_line(const QString& line) {
    ReplyFunction reply;
    {
        std::lock_guard lock(m_mutex);
        m_lines.append(line);
        // Copied so that the function is called without the lock and may itself use the device.
        // The line is recorded before it is answered, so a waiting test can see it before the
        // reply has gone out.
        reply = m_reply;
    }
    m_received_changed.notify_all();
    // Handed over through a locked list and a queued call without arguments, so that the hand-over
    // is visible to ThreadSanitizer (Qt's own event queue is not instrumented).
    bool first;
    {
        std::lock_guard lock(m_mutex);
        // Only the line that finds the list empty posts a call. Three lines arriving before the
        // event loop runs give one queued call and three signals.
        first = m_to_emit.isEmpty();
        m_to_emit.append(line);
    }
    if (first)
        QMetaObject::invokeMethod(this, "_emit_received", Qt::QueuedConnection);

    if (line.startsWith(QLatin1String("SPACE:"))) {
        bool ok = false;
        // "SPACE:2" stores 2; text that is not a number keeps the previous value.
        const int space = line.mid(6).toInt(&ok);
        if (ok)
            m_space.store(space);
    }

    std::optional<QStringList> answer;
    // An empty list counts as an answer and sends nothing, whereas std::nullopt passes the line on
    // to the firmware.
    if (reply)
        answer = reply(line);
    if (!answer)
        answer = firmware_reply(line);
    for (const QString& text : std::as_const(*answer))
        send_line(text);
}

void ScriptedDevice::_emit_received() {
    QStringList lines;
    {
        std::lock_guard lock(m_mutex);
        // Swapping empties the list, so the next line posts a new call, and the signals are
        // emitted without the lock, which lets receivers call the device.
        lines.swap(m_to_emit);
    }
    // Keeps an exception from passing through Qt's event loop. The lines of this batch after the
    // failing one are not emitted.
    try {
        for (const QString& line : std::as_const(lines))
            Q_EMIT line_received(line);
    } catch (const std::exception& error) {
        qCritical("ScriptedDevice: a receiver of line_received raised: %s", error.what());
    }
}

QStringList ScriptedDevice::firmware_reply(const QString& line) {
    switch (mode()) {
    case Mode::Pro:
        if (line == QLatin1String("HEARTBEAT"))
            return {QStringLiteral("ACK_HEARTBEAT")};
        if (line == QLatin1String("GET_MACROS")) {
            std::function<QStringList()> macros;
            {
                std::lock_guard lock(m_mutex);
                // Copied under the lock and called outside it, as with the reply function; an
                // empty function gives no answer.
                macros = m_macros_reply;
            }
            return macros ? macros() : QStringList();
        }
        return {};
    case Mode::Community:
        if (line == QLatin1String("PING_VELMORA")) {
            std::lock_guard lock(m_mutex);
            return {QStringLiteral("VELMORA_V1_OK ") + m_community_version};
        }
        return {};
    case Mode::Silent:
        return {};
    }
    return {};
}

#pragma once

#include "platform/serial_line_splitter.h"
#include "platform/serial_port.h"
#include "platformserial_export.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// termios backend. The descriptor is non-blocking and every wait is a poll() that also watches
// two self-pipes: one that close() fills (and nobody drains, so every waiter sees it) and one for
// interrupt_read(). close() releases the descriptor only once no reader or writer is inside, so a
// thread blocked in the port can never touch a descriptor number that has been reused.
class PLATFORMSERIAL_EXPORT PosixSerialPort final : public SerialPort {
public:
    static std::unique_ptr<PosixSerialPort> open(const QString& device, int baud_rate,
                                                 int read_timeout_ms, int write_timeout_ms);
    ~PosixSerialPort() override;

    QString port_name() const override { return m_name; }
    bool is_open() const override;
    QByteArray read_line() override;
    void interrupt_read() override;
    void write(const QByteArray& data) override;
    void close() override;

private:
    class Use;

    PosixSerialPort(QString name, int fd, int close_pipe[2], int interrupt_pipe[2], int baud_rate,
                    int read_timeout_ms, int write_timeout_ms);
    void enter();
    void leave();
    void release_descriptors();

    const QString m_name;
    const int m_fd;
    const int m_close_read;
    const int m_close_write;
    const int m_interrupt_read;
    const int m_interrupt_write;
    const int m_baud_rate;
    const int m_read_timeout_ms;
    const int m_write_timeout_ms;

    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_interrupt_pending{false};

    // Readers and writers inside the port; close() waits for zero.
    std::mutex m_users_mutex;
    std::condition_variable m_users_changed;
    int m_users = 0;
    bool m_released = false;

    std::mutex m_read_mutex;                      // one reader at a time; guards m_pending
    SerialLineSplitter m_pending{MAX_LINE_BYTES}; // bytes received after the last piece
    std::timed_mutex m_write_mutex;               // one buffer at a time on the wire
};

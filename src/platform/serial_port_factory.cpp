/*
 * Opens a port through the replacement opener when one is set, otherwise through the system's
 * backend. The replacement is process-wide state, reached only under one mutex.
 */
#include "platform/serial_port_factory.h"

#include <QMutex>
#include <QtGlobal>

#if defined(Q_OS_UNIX)
#include "platform/posix/posix_serial_port.h"
#endif

namespace {

QMutex& opener_mutex() {
    static QMutex mutex;
    return mutex;
}

SerialPortOpener& opener_override() {
    static SerialPortOpener opener;
    return opener;
}

} // namespace

void set_serial_port_opener(SerialPortOpener opener) {
    QMutexLocker lock(&opener_mutex());
    opener_override() = std::move(opener);
}

std::unique_ptr<SerialPort> open_serial_port(const QString& device, int baud_rate,
                                             int read_timeout_ms, int write_timeout_ms) {
    // Copied under the lock but called after its release: the mutex is not recursive, so an opener
    // that calls set_serial_port_opener() would otherwise deadlock.
    SerialPortOpener opener;
    {
        QMutexLocker lock(&opener_mutex());
        opener = opener_override();
    }
    if (opener)
        return opener(device, baud_rate, read_timeout_ms, write_timeout_ms);
#if defined(Q_OS_UNIX)
    return PosixSerialPort::open(device, baud_rate, read_timeout_ms, write_timeout_ms);
#else
#error "No serial port backend for this system yet"
#endif
}

#pragma once

#include "platformserial_export.h"

#include <QByteArray>
#include <QString>

// Bound of one write (a line to the keypad), on top of its time on the wire.
inline constexpr int DEFAULT_WRITE_TIMEOUT_MS = 2000;

// A blocking serial port shared by several threads: one reader (the listener) and any number of
// writers. Each backend (posix/, later win32/) implements it; open_serial_port() picks one.
//
// Failures raise SerialPortError (SerialPortClosedError when the port was closed by close()).
class PLATFORMSERIAL_EXPORT SerialPort {
public:
    virtual ~SerialPort();

    // The device name the port was opened on ("/dev/ttyACM0", "COM3").
    virtual QString port_name() const = 0;

    // True from opening until close() has been called.
    virtual bool is_open() const = 0;

    // Returns the bytes up to and including the next line feed or, when no further byte arrives
    // within the read time-out, the bytes received so far (possibly none). Bytes after the line
    // feed stay for the next call. A device that sends MAX_LINE_BYTES without a line feed gets
    // them as one read, so a runaway device cannot grow the buffer without end; such a read ends
    // at a whole UTF-8 character, and the few bytes of one it cut go with the next read
    // (SerialLineSplitter). One reader at a time.
    virtual QByteArray read_line() = 0;
    static constexpr qsizetype MAX_LINE_BYTES = 1024 * 1024;

    // Makes a read_line() that is blocked right now (or the next one) return at once with no
    // bytes. Bytes already received are kept for the following read. Used to stop a reader
    // promptly without closing the port.
    virtual void interrupt_read() = 0;

    // Sends the whole buffer before returning; a partial write is continued. Writes from several
    // threads are serialised, so two buffers never interleave on the wire. A write that is not
    // done within the write time-out (plus the buffer's time on the wire at the port's baud rate),
    // the wait for another thread's write included, raises SerialPortError "Write timeout": a
    // device that stops reading must not hold its writer for ever. What it left unsent is
    // discarded, so that closing the port does not wait for the device either.
    virtual void write(const QByteArray& data) = 0;

    // Wakes any reader and writer inside the port (they raise SerialPortClosedError), waits for
    // them to leave and only then releases the device. Safe from any thread, idempotent.
    virtual void close() = 0;

protected:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
};

#pragma once

#include "platform/serial_port.h"
#include "platformserial_export.h"

#include <QString>
#include <functional>
#include <memory>

// Opens `device` raw at `baud_rate` (8 data bits, no parity, one stop bit, no flow control) with
// the given read and write time-outs, using this system's backend. Raises SerialPortError when
// the port cannot be opened or configured.
PLATFORMSERIAL_EXPORT std::unique_ptr<SerialPort>
open_serial_port(const QString& device, int baud_rate, int read_timeout_ms,
                 int write_timeout_ms = DEFAULT_WRITE_TIMEOUT_MS);

// Test seam: while set, open_serial_port() returns what `opener` returns instead of opening the
// device with this system's backend (a test wraps a real port to make one of its operations fail
// as no pseudo-terminal can). Pass an empty function to go back to the backend.
using SerialPortOpener = std::function<std::unique_ptr<SerialPort>(
    const QString& device, int baud_rate, int read_timeout_ms, int write_timeout_ms)>;
PLATFORMSERIAL_EXPORT void set_serial_port_opener(SerialPortOpener opener);

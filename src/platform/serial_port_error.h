#pragma once

#include "platformserial_export.h"

#include <QByteArray>
#include <QString>
#include <exception>

// The one failure kind of the serial layer: opening, configuring, reading, writing or closing a
// port. A port that is unplugged, fails or is closed under a read or a write raises it too.
class PLATFORMSERIAL_EXPORT SerialPortError : public std::exception {
public:
    explicit SerialPortError(QString message);
    ~SerialPortError() override;

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by a read or a write that was under way, or started, when this process closed the
// port itself. Callers tell it apart from a device failure to stay quiet about a closing they
// asked for.
class PLATFORMSERIAL_EXPORT SerialPortClosedError : public SerialPortError {
public:
    using SerialPortError::SerialPortError;
    ~SerialPortClosedError() override;
};

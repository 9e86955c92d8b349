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

// Raised when opening a port that exists but that this user may not open. `owning_group` names
// the group that owns the device file (its number when the system has no name for it), or is
// empty when the file could not be looked at either.
class PLATFORMSERIAL_EXPORT SerialPortAccessError : public SerialPortError {
public:
    SerialPortAccessError(QString message, QString owning_group);
    ~SerialPortAccessError() override;

    const QString& owning_group() const noexcept { return m_owning_group; }

private:
    QString m_owning_group;
};

/*
 * Builds the serial errors, each holding its message as text and as UTF-8.
 */
#include "platform/serial_port_error.h"

// m_message is declared before m_utf8, so it is filled before the conversion reads it.
SerialPortError::SerialPortError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

SerialPortError::~SerialPortError() = default;
SerialPortClosedError::~SerialPortClosedError() = default;

SerialPortAccessError::SerialPortAccessError(QString message, QString owning_group)
    : SerialPortError(std::move(message)), m_owning_group(std::move(owning_group)) {}

SerialPortAccessError::~SerialPortAccessError() = default;

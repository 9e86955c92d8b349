/*
 * Defines the port interface's virtual destructor out of line, anchoring its vtable.
 */
#include "platform/serial_port.h"

SerialPort::~SerialPort() = default;

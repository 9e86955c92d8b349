#pragma once

#include "platformserial_export.h"

#include <QString>

// The USB interface a serial port belongs to, as "<configuration>.<interface>" ("1.2"), or an
// empty text when the system does not say (not a USB port, or unknown). `port_name` is the
// system's short name of the port ("ttyACM0", "COM3"). Implemented by each system's backend.
PLATFORMSERIAL_EXPORT QString usb_interface_location(const QString& port_name);

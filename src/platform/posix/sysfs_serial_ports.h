#pragma once

#include "platform/serial_port_listing.h"
#include "platformserial_export.h"

#include <QList>
#include <QString>

// The serial ports of a sysfs tree rooted at `sysfs_root` ("/sys" on a real system; tests pass a
// tree of their own), ordered by their device path, each opened as "/dev/<name>". Listed are the
// ttys with a device behind them (not consoles or pseudo-terminals) but for 8250 UARTs that
// report no hardware, and the Bluetooth, null-modem and gadget ttys, which have no device. A tty
// below a USB interface gets its device's vendor, product and serial number and its interface in
// the hardware-id text; every other one "n/a". Reads only the class folder and, per port, a few
// links and attributes, so that a listing with no board attached costs next to nothing. A tree
// that cannot be read lists nothing.
PLATFORMSERIAL_EXPORT QList<SerialPortEntry> sysfs_serial_ports(const QString& sysfs_root);

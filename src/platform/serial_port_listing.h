#pragma once

#include "platformserial_export.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// One serial port as the system lists it.
struct SerialPortEntry {
    QString device; // the name to open it by ("/dev/ttyACM0")
    QString hwid;   // hardware-id text, see make_usb_hwid()

    bool operator==(const SerialPortEntry&) const = default;
};

// Lists the system's serial ports in the system's order. A pseudo-terminal is never listed.
// Whatever a lister set through the seam below raises reaches the caller unchanged.
PLATFORMSERIAL_EXPORT QList<SerialPortEntry> list_serial_ports();

// The hardware-id text of a USB port: "USB VID:PID=2E8A:0005 SER=E661 LOCATION=:1.2".
// The ids are four upper-case hexadecimal digits. The serial number keeps only letters, digits,
// '-' and '_' (others become '_'), so that the only '.' in the text is the one of the interface,
// written as ":<configuration>.<interface>" when it is known. Without vendor and product ids the
// text is "n/a".
PLATFORMSERIAL_EXPORT QString make_usb_hwid(std::optional<quint16> vendor_id,
                                            std::optional<quint16> product_id,
                                            const QString& serial_number,
                                            const QString& interface_location);

// Test seam: while set, list_serial_ports() returns what `lister` returns instead of asking the
// system. Pass an empty function to go back to the system's list.
using SerialPortLister = std::function<QList<SerialPortEntry>()>;
PLATFORMSERIAL_EXPORT void set_serial_port_lister(SerialPortLister lister);

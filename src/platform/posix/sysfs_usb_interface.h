#pragma once

#include "platformserial_export.h"

#include <QString>
#include <optional>

// Finds the USB interface of tty `port_name` under a sysfs tree rooted at `sysfs_root` ("/sys"
// on a real system; tests pass a tree of their own). Returns "<configuration>.<interface>" from
// the interface folder's name ("1-1.4:1.2" gives "1.2"), or an empty text.
PLATFORMSERIAL_EXPORT QString sysfs_usb_interface(const QString& port_name,
                                                  const QString& sysfs_root);

// The USB interface folder that a tty's resolved device folder `device_dir` is, or hangs below
// (at most two levels), with the "<configuration>.<interface>" of its name. Its parent is the USB
// device. Reads nothing from the file system: folders are told apart by name alone.
struct SysfsUsbInterfaceFolder {
    QString path;
    QString location;
};
PLATFORMSERIAL_EXPORT std::optional<SysfsUsbInterfaceFolder>
find_sysfs_usb_interface_folder(const QString& device_dir);

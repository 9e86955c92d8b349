#pragma once

#include "platformserial_export.h"

#include <QString>

// Finds the USB interface of tty `port_name` under a sysfs tree rooted at `sysfs_root` ("/sys"
// on a real system; tests pass a tree of their own). Returns "<configuration>.<interface>" from
// the interface folder's name ("1-1.4:1.2" gives "1.2"), or an empty text.
PLATFORMSERIAL_EXPORT QString sysfs_usb_interface(const QString& port_name,
                                                  const QString& sysfs_root);

#pragma once

#include "hostcore_export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Settings of the application host. The timings are plain variables so that tests can shorten
// them at run time; the application itself never changes them.

enum class HandshakeState {
    NONE,      // idle or failed
    PRO,       // Pro probe outstanding
    COMMUNITY, // Community probe outstanding
    DONE,      // handshake succeeded
};

// Wait for each handshake probe. Generous: a board that resets when its port opens needs a moment
// before it answers, even after the serial service's pause.
HOSTCORE_EXPORT extern int HANDSHAKE_TIMEOUT_MS;
// Period of the heartbeat sent to a Pro device.
HOSTCORE_EXPORT extern int HEARTBEAT_INTERVAL_MS;
// Wait for the Pro device's on-board macro table.
HOSTCORE_EXPORT extern int ONBOARD_CONFIG_TIMEOUT_MS;
// From a successful firmware upload to the reconnection.
HOSTCORE_EXPORT extern int RECONNECT_DELAY_MS;
// Pause after opening a port: opening resets most Arduino-class boards.
HOSTCORE_EXPORT extern int PORT_OPEN_SETTLE_MS;
// Buttons in one layer of the Pro device's table (numbered 0 to 10 by the device).
HOSTCORE_EXPORT extern int EXPECTED_BUTTONS_PER_LAYER;

struct BoardHwidEntry {
    QStringList usb_ids; // "VID:PID" as they follow "VID:PID=" in a port's hardware-id text
    QString fqbn;        // the upload tool's board name
};

// Walked in this order; the first id found in a port's hardware-id text names the board.
HOSTCORE_EXPORT const QList<BoardHwidEntry>& BOARD_HWID_MAP();

// Lower-case key name -> the Pro device's key token.
HOSTCORE_EXPORT const QHash<QString, QString>& HID_KEY_MAP();

// The update server's host (and port, "host:port"). Empty: updates are not configured and the
// start-up check ends as "no update". Read once, by the update worker's first check.
HOSTCORE_EXPORT extern QString UPDATE_HOST;
// The Ed25519 public key, as PEM text, whose signature a downloaded installer must carry before
// it is started. Empty: no installer is ever started.
HOSTCORE_EXPORT extern QByteArray UPDATE_PUBLIC_KEY;

#pragma once

#include "application_host.h"
#include "controllers/connection_controller.h"
#include "controllers/main_controller.h"
#include "platform/serial_port_listing.h"
#include "services/config_service.h"
#include "services/handshake_manager.h"
#include "services/serial_service.h"
#include "services/session_service.h"
#include "support/scripted_device.h"
#include "utils/constants.h"
#include "views/main_window.h"
#include "views/widgets/connection_bar.h"
#include "workers/device_watcher_worker.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The whole application as the entry point builds it (real window, services, session and core),
// with its profiles in a temporary folder and a scripted keypad on a pseudo-terminal as the one
// attached board. Only the port discovery is pointed at the pseudo-terminal, through the port
// listing's seam; everything above it is the real thing.
//
//   AppHarness app(ScriptedDevice::Mode::Pro);
//   app.store()->save_button_config(...);      // the default profile is loaded for set-up
//   app.start();
//   QVERIFY(app.connect_device());
//   app.device.press_button(4);
// Short timings for the handshake, the heartbeat, the port's settle pause and the device watcher,
// restored when the harness goes.
struct AppTimings {
    int handshake_ms = 1000;
    int heartbeat_ms = 250;
    int settle_ms = 0;
    int watcher_poll_ms = 100;
};

class AppHarness {
public:
    // The hardware-id texts the port listing reports for the board: a Pro data interface, or a
    // Community board (an Arduino Uno).
    static QString pro_hwid() {
        return QStringLiteral("USB VID:PID=2E8A:0005 SER=E661 LOCATION=1-1:1.2");
    }
    static QString community_hwid() {
        return QStringLiteral("USB VID:PID=2341:0043 SER=A1B2 LOCATION=1-2:1.0");
    }

    explicit AppHarness(ScriptedDevice::Mode mode, AppTimings timings = AppTimings())
        : device(mode), m_saved{HANDSHAKE_TIMEOUT_MS, HEARTBEAT_INTERVAL_MS, PORT_OPEN_SETTLE_MS,
                                DeviceWatcherWorker::POLL_INTERVAL_MS} {
        HANDSHAKE_TIMEOUT_MS = timings.handshake_ms;
        HEARTBEAT_INTERVAL_MS = timings.heartbeat_ms;
        PORT_OPEN_SETTLE_MS = timings.settle_ms;
        DeviceWatcherWorker::POLL_INTERVAL_MS = timings.watcher_poll_ms;
        const QString path = device.slave_path();
        const QString hwid =
            mode == ScriptedDevice::Mode::Community ? community_hwid() : pro_hwid();
        set_serial_port_lister([path, hwid] { return QList<SerialPortEntry>{{path, hwid}}; });
        host = std::make_unique<ApplicationHost>(config_dir.path());
        // Set-up writes go to the default profile; start() loads it again from disk.
        store()->load_profile(ConfigService::default_profile_name());
    }

    ~AppHarness() {
        host.reset();
        set_serial_port_lister({});
        HANDSHAKE_TIMEOUT_MS = m_saved.handshake_ms;
        HEARTBEAT_INTERVAL_MS = m_saved.heartbeat_ms;
        PORT_OPEN_SETTLE_MS = m_saved.settle_ms;
        DeviceWatcherWorker::POLL_INTERVAL_MS = m_saved.watcher_poll_ms;
    }

    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    View* view() const { return host->view(); }
    ConfigService* store() const { return host->config_service(); }
    SerialService* serial() const { return host->serial_service(); }
    SessionService* session() const { return host->session_service(); }
    MainController* core() const { return host->main_controller(); }
    HandshakeManager* handshake() const { return core()->handshake_manager.get(); }
    QString profile_document() const {
        const QString name = ConfigService::default_profile_name();
        return config_dir.filePath(name + QLatin1Char('/') + name + QStringLiteral(".json"));
    }

    void start() { host->start(); }

    // Chooses the board in the window's port list and clicks connect, as the user does; true
    // once the handshake has succeeded and the device has been told the active space.
    bool connect_device(int timeout_ms = 5000) {
        QDeadlineTimer deadline(timeout_ms);
        ConnectionBar* bar = view()->connection_bar();
        while (bar->selected_port() != device.slave_path() && !deadline.hasExpired())
            QTest::qWait(5);
        if (bar->selected_port() != device.slave_path())
            return false;
        view()->connect_button->click();
        while (handshake()->state() != HandshakeState::DONE && !deadline.hasExpired())
            QTest::qWait(5);
        if (handshake()->state() != HandshakeState::DONE)
            return false;
        return bool(device.wait_for_line(
            [](const QString& line) { return line.startsWith(QLatin1String("SPACE:")); },
            int(std::max<qint64>(deadline.remainingTime(), 0))));
    }

    QTemporaryDir config_dir;
    ScriptedDevice device;
    std::unique_ptr<ApplicationHost> host;

private:
    AppTimings m_saved;
};

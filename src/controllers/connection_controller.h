#pragma once

#include "controllers/base_controller.h"
#include "services/session_service.h"
#include "tether_export.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

class DeviceWatcherWorker;
class HandshakeManager;
class SerialConnectionWorker;
class SerialService;

// The user's side of the device link: keeps the window's port list current, opens and closes the
// port on a worker thread, starts the listener and the edition handshake once the port is open,
// reports the edition that answered, offers the firmware upload to a board that answers neither
// probe, and puts the window and the session back to "not connected" whenever a link ends.
// GUI thread only.
class TETHER_EXPORT ConnectionController : public BaseController {
    Q_OBJECT
public:
    ConnectionController(View* view, SerialService* serial_service, SessionService* session_service,
                         HandshakeManager* handshake_manager,
                         std::function<void()> sync_controller_stop_waiting_callback);
    ~ConnectionController() override;

    SerialService* const serial_service;
    SessionService* const session_service;
    HandshakeManager* const handshake_manager;
    // Ends any wait for the Pro device's on-board table; the last step of every reset.
    std::function<void()> _stop_sync_waiting;
    // What a firmware upload to the board on a port would lack (the upload tool, the board's
    // image), one text per missing file saying where it belongs; empty when it can run. Set by
    // the application core; unset, the upload is offered as always.
    std::function<QStringList(const QString& port)> _firmware_missing_files;

    // The connect or disconnect run in progress; null once that thread has finished (or been
    // deleted). Named after the member it mirrors, it hides QObject::thread(): use
    // QObject::thread() for the controller's own thread.
    QPointer<QThread> thread;
    // The worker of the latest run, kept until the next run replaces it (or it is deleted).
    QPointer<SerialConnectionWorker> connection_worker;
    QPointer<QThread> device_watcher_thread;
    QPointer<DeviceWatcherWorker> device_watcher_worker;

    // Starts the long-lived port watcher. Call once.
    void start_device_watcher();
    // Shuts the watcher's and the connection run's threads down.
    void cleanup();

public Q_SLOTS:
    void update_ports_list();
    // The window's connect button: connects to `port`, or disconnects while a port is open.
    void handle_serial_connect(const QString& port);
    // The serial service's connection_lost.
    void handle_serial_listening_error(const QString& error_message);

    void _on_ports_changed(const QStringList& ports);
    void _on_connection_success(const QString& port);
    void _on_pro_connection_established(const QString& port);
    void _on_community_connection_established(const QString& port);
    // `port_group`: the group that owns a port this user may not open, for a hint on access.
    void _on_connection_error(const QString& error_message, const QString& port_group = QString());
    void _on_disconnection_success();
    // Closing the port failed: the link is gone all the same.
    void _on_disconnection_error(const QString& error_message);
    void _on_connection_thread_finished();
    void _handle_final_handshake_failure(const QString& port);

Q_SIGNALS:
    void connection_established(const QString& port, Edition edition);
    void connection_lost();
    void flash_requested(const QString& port);
    void edition_detected(Edition edition);
    void space_notification_needed();

private:
    void _connect_handshake_signals();
    void _sync_ports_display(const QStringList& ports);
    void _reset_connection_state();
    void _on_handshake_success(const QString& port, Edition edition);
    // A connect or disconnect run under way, or an open port whose handshake has not answered
    // yet: the window shows the run's state, not the port's.
    bool _link_in_transition() const;

    // Whether the loss of the current link has been reported to the user. A failed write and
    // the listener can both report one vanished device; only the first gets a message. A new
    // connection is a new link.
    bool _link_loss_reported = false;
};

/*
 * Takes the serial link from a connect request to an identified device and back. A request runs a
 * worker on its own thread to open or close the port, and the worker's signals bring the result
 * here. An opened port leads to the listener and the handshake, whose verdict either announces an
 * edition or ends in the offer of a firmware upload. The stored thread keeps two runs from
 * overlapping, and a flag lets one lost link be reported once. Slot bodies are lambdas handed to
 * guard_slot, so a return inside one leaves only that lambda.
 */
#include "controllers/connection_controller.h"

#include "platform/serial_port.h"
#include "services/handshake_manager.h"
#include "services/serial_service.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/slot_guard.h"
#include "views/main_window.h"
#include "workers/device_watcher_worker.h"
#include "workers/serial_connection_worker.h"

#include <QMessageBox>
#include <optional>

VELMORA_LOGGER(logger, "velmora.controllers.connection_controller")

ConnectionController::ConnectionController(
    View* view, SerialService* serial_service, SessionService* session_service,
    HandshakeManager* handshake_manager,
    std::function<void()> sync_controller_stop_waiting_callback)
    : BaseController(view), serial_service(serial_service), session_service(session_service),
      handshake_manager(handshake_manager),
      _stop_sync_waiting(std::move(sync_controller_stop_waiting_callback)) {
    // Connected at construction, so the verdict of the first handshake already finds its receiver.
    _connect_handshake_signals();
}

ConnectionController::~ConnectionController() = default;

void ConnectionController::_connect_handshake_signals() {
    connect(handshake_manager, &HandshakeManager::pro_detected, this,
            &ConnectionController::_on_pro_connection_established);
    connect(handshake_manager, &HandshakeManager::community_detected, this,
            &ConnectionController::_on_community_connection_established);
    connect(handshake_manager, &HandshakeManager::handshake_failed, this,
            &ConnectionController::_handle_final_handshake_failure);
}

// Meant to be called once: a second call would overwrite both references, and cleanup() would then
// end only the newer watcher.
void ConnectionController::start_device_watcher() {
    auto [watcher_thread, watcher] = _create_worker_thread<DeviceWatcherWorker>(serial_service);
    device_watcher_thread = watcher_thread;
    device_watcher_worker = watcher;
    connect(watcher, &DeviceWatcherWorker::ports_changed, this,
            &ConnectionController::_on_ports_changed);
    // Both connections are made before the start, so the first report of ports cannot be missed.
    connect(watcher_thread, &QThread::started, watcher, &DeviceWatcherWorker::run);
    watcher_thread->start();
}

void ConnectionController::_on_ports_changed(const QStringList& ports) {
    guard_slot(logger(), "_on_ports_changed", [&] { _sync_ports_display(ports); });
}

// A failed search is treated like one that found nothing: the list on screen is emptied rather
// than left with ports that may be gone.
void ConnectionController::update_ports_list() {
    guard_slot(logger(), "update_ports_list", [&] {
        QStringList ports;
        try {
            ports = serial_service->find_compatible_ports();
            if (ports.isEmpty())
                logger().warning(QStringLiteral("No compatible ports found"));
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("Error finding ports: ") + error_text(e));
            ports.clear();
        }
        _sync_ports_display(ports);
    });
}

void ConnectionController::_sync_ports_display(const QStringList& ports) {
    // The list is refreshed in every case; only the status below depends on the state of the link.
    view->update_ports_list(ports);
    // An open port is not yet a connected keypad: until the handshake has answered (or while a
    // run opens or closes the port) the bar keeps the connecting or disconnecting state.
    if (_link_in_transition())
        return;
    const bool connected = serial_service->is_connected();
    std::optional<QString> port_name;
    if (connected) {
        // The port object is checked apart from the connected flag, so a connected status can go
        // out without a name.
        if (const auto port = serial_service->serial_port())
            port_name = port->port_name();
    }
    view->set_connection_status(connected, port_name);
}

bool ConnectionController::_link_in_transition() const {
    // A running worker decides on its own, whether it opens or closes the port.
    if (thread && thread->isRunning())
        return true;
    const HandshakeState state = handshake_manager->state();
    return serial_service->is_connected() &&
           (state == HandshakeState::PRO || state == HandshakeState::COMMUNITY);
}

// One entry point for both directions: an open port makes the request a disconnection, and the
// argument is then ignored. With COM3 open, a call with COM5 closes COM3 and does not open COM5;
// that takes a second call once the first run is over.
void ConnectionController::handle_serial_connect(const QString& port) {
    guard_slot(logger(), "handle_serial_connect", [&] {
        if (thread && thread->isRunning())
            return;

        // The new thread is known only inside its branch; this copy lets both branches share the
        // last connection and the start.
        QThread* run_thread = nullptr;
        if (serial_service->is_connected()) {
            view->show_disconnecting_state();
            auto [new_thread, worker] =
                _create_worker_thread<SerialConnectionWorker>(serial_service);
            thread = new_thread;
            connection_worker = worker;
            connect(new_thread, &QThread::started, worker, &SerialConnectionWorker::run_disconnect);
            connect(worker, &SerialConnectionWorker::disconnection_success, this,
                    &ConnectionController::_on_disconnection_success);
            // The worker has one error signal for both directions. Closing routes it to a slot
            // that takes only the message, since the port group helps only with opening.
            connect(worker, &SerialConnectionWorker::connection_error, this,
                    &ConnectionController::_on_disconnection_error);
            run_thread = new_thread;
        } else {
            // Checked before the window changes and before a thread exists, so a refusal leaves
            // nothing to undo.
            if (port.isEmpty()) {
                show_error(QStringLiteral("Connection Error"),
                           QStringLiteral("Please select a port before connecting."));
                return;
            }
            view->show_connecting_state();
            auto [new_thread, worker] =
                _create_worker_thread<SerialConnectionWorker>(serial_service, port);
            thread = new_thread;
            connection_worker = worker;
            connect(new_thread, &QThread::started, worker, &SerialConnectionWorker::run_connect);
            connect(worker, &SerialConnectionWorker::connection_success, this,
                    &ConnectionController::_on_connection_success);
            connect(worker, &SerialConnectionWorker::connection_error, this,
                    &ConnectionController::_on_connection_error);
            run_thread = new_thread;
        }
        // Connected before the start, so that even a run that ends at once clears the stored
        // reference.
        connect(run_thread, &QThread::finished, this,
                &ConnectionController::_on_connection_thread_finished);
        run_thread->start();
    });
}

// The window is not told of a connection here: an open port counts as a device only after the
// handshake, so the connecting state stays until its verdict.
void ConnectionController::_on_connection_success(const QString& port) {
    guard_slot(logger(), "_on_connection_success", [&] {
        logger().info(QStringLiteral("Serial connection on ") + port +
                      QStringLiteral(" successful. Starting handshake..."));
        // Cleared before listening starts; clearing it later could wipe out a loss that the new
        // listener had already reported.
        _link_loss_reported = false;
        QString failure;
        try {
            serial_service->start_listening();
            handshake_manager->start_handshake(port);
            return;
        } catch (const std::exception& e) {
            // Only the text is kept, because the exception ends with this block and the failure is
            // handled after it.
            failure = error_text(e);
        }
        // The port went away between the worker's report and now (or the listener could not
        // start): a failed connection, not a half-open one left in the connecting state.
        if (serial_service->is_connected()) {
            // A close that fails as well is only logged, so that the user sees the first failure
            // and not its consequence.
            try {
                serial_service->disconnect();
            } catch (const std::exception& e) {
                logger().debug(QStringLiteral("Error forcing serial disconnect: ") + error_text(e));
            }
        }
        // No port group is passed on this path, so the message carries no advice about group
        // membership.
        _on_connection_error(failure);
    });
}

// Ends an attempt that never became a connection, which is why connection_lost is not emitted
// here.
void ConnectionController::_on_connection_error(const QString& error_message,
                                                const QString& port_group) {
    guard_slot(logger(), "_on_connection_error", [&] {
        logger().error(QStringLiteral("Connection failed: ") + error_message);
        // Set before the message appears, so the window behind it no longer shows the connecting
        // state.
        view->set_connection_status(false);
        QString message = QStringLiteral("Failed to connect: ") + error_message;
        // With the error "busy" and no group the text is "Failed to connect: busy"; with the group
        // "dialout" a second line names that group. The placeholder is filled after the
        // translation, because the lookup needs the fixed text.
        if (!port_group.isEmpty())
            message += QLatin1Char('\n') +
                       tr_text(QStringLiteral("Your user must belong to the group \"{0}\" that "
                                              "owns the port: add it to that group, then log out "
                                              "and log in again."))
                           .replace(QStringLiteral("{0}"), port_group);
        show_error(QStringLiteral("Connection Error"), message);
        _reset_connection_state();
    });
}

void ConnectionController::_on_disconnection_success() {
    guard_slot(logger(), "_on_disconnection_success", [&] {
        logger().info(QStringLiteral("Successfully disconnected from device."));
        _reset_connection_state();
        show_info(QStringLiteral("Disconnected"),
                  QStringLiteral("Device disconnected successfully."));
        // Sent for a disconnection the user asked for as well, so receivers should read it as the
        // end of the link and not as an error. The session is already back to its default by then.
        Q_EMIT connection_lost();
    });
}

void ConnectionController::_on_disconnection_error(const QString& error_message) {
    guard_slot(logger(), "_on_disconnection_error", [&] {
        // The service no longer counts a port it failed to close as open, so the link has ended
        // as after a disconnection; only the message of success is left out.
        logger().error(QStringLiteral("Disconnection failed: ") + error_message);
        _reset_connection_state();
        Q_EMIT connection_lost();
    });
}

void ConnectionController::_on_connection_thread_finished() {
    guard_slot(logger(), "_on_connection_thread_finished", [&] {
        // A run that finished late must not drop the reference to a newer run started in the
        // meantime: that reference is what keeps a second click from starting a second run.
        QObject* finished_thread = sender();
        // Called directly instead of through a signal, sender() is null and the reference is
        // dropped without this comparison.
        if (finished_thread && finished_thread != thread.data()) {
            logger().debug(QStringLiteral("An earlier connection thread finished; keeping the "
                                          "current one."));
            return;
        }
        logger().debug(QStringLiteral("Connection thread finished. Cleaning up reference."));
        // Only the reference is dropped; the thread object deletes itself through the connection
        // made when it was created.
        thread = nullptr;
    });
}

void ConnectionController::_on_pro_connection_established(const QString& port) {
    guard_slot(logger(), "_on_pro_connection_established", [&] {
        logger().info(QStringLiteral("Pro device detected on ") + port +
                      QStringLiteral(". Edition Pro activated."));
        _on_handshake_success(port, Edition::PRO);
    });
}

void ConnectionController::_on_community_connection_established(const QString& port) {
    guard_slot(logger(), "_on_community_connection_established", [&] {
        logger().info(QStringLiteral("Community device detected on ") + port +
                      QStringLiteral(". Edition Community activated."));
        _on_handshake_success(port, Edition::COMMUNITY);
    });
}

// Both editions end here. The window is updated first, then the signals go out, the edition before
// the connection, so directly connected receivers of connection_established run after those of
// edition_detected. This method does not write the edition to the session itself.
void ConnectionController::_on_handshake_success(const QString& port, Edition edition) {
    view->set_connection_status(true, port);
    view->on_edition_changed(edition);
    Q_EMIT edition_detected(edition);
    Q_EMIT connection_established(port, edition);
    Q_EMIT space_notification_needed();
}

void ConnectionController::_handle_final_handshake_failure(const QString& port) {
    guard_slot(logger(), "_handle_final_handshake_failure", [&] {
        logger().warning(QStringLiteral("Handshake falló en puerto ") + port +
                         QStringLiteral(". La placa no responde."));
        // The silent port is given up before any question is asked, since an upload needs it free.
        serial_service->disconnect();
        view->set_connection_status(false);

        // No offer of an upload that cannot run: say what is missing and where it belongs.
        const QStringList missing =
            _firmware_missing_files ? _firmware_missing_files(port) : QStringList();
        // Without a callback the list is empty, which counts as nothing missing, and the upload is
        // offered.
        if (!missing.isEmpty()) {
            logger().warning(QStringLiteral("No firmware upload offered; missing ") +
                             missing.join(QStringLiteral("; ")));
            // The port name goes in after the translation, and the entries of the list follow
            // untranslated, one per line after a blank line.
            const QString text =
                tr_text(QStringLiteral("A board was detected on '{0}', but it is not "
                                       "responding.\n\nIt likely needs the Velmora "
                                       "firmware.\n\nVelmora cannot upload it: these files are "
                                       "missing. Put each where it belongs, then connect "
                                       "again."))
                    .replace(QStringLiteral("{0}"), port) +
                QStringLiteral("\n\n") + missing.join(QLatin1Char('\n'));
            // The box runs an event loop of its own until it is closed, so other slots of this
            // object can run before the next line does.
            QMessageBox::warning(view, tr_text(QStringLiteral("Firmware Not Detected")), text,
                                 QMessageBox::Ok, QMessageBox::Ok);
            session_service->reset_to_default();
            return;
        }

        const QString question =
            tr_text(QStringLiteral(
                        "A board was detected on '{0}', but it is not responding.\n\nIt likely "
                        "needs the Velmora firmware.\n\nDo you want to upload the firmware to "
                        "your board now? (The process is automatic)"))
                .replace(QStringLiteral("{0}"), port);
        // Yes is the default button, so Enter accepts the upload. Dismissing the box counts as No,
        // as only an explicit Yes leads to it.
        const QMessageBox::StandardButton answer =
            QMessageBox::question(view, tr_text(QStringLiteral("Firmware Not Detected")), question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);

        if (answer == QMessageBox::Yes) {
            // Reset first: the upload runs inside this emission, and the reconnection it ends
            // with may set a new session's edition before the emission returns.
            session_service->reset_to_default();
            Q_EMIT flash_requested(port);
            // Going on from here would reset the session again, over an edition that the
            // reconnection may just have set.
            return;
        }
        show_error(QStringLiteral("Action Canceled"),
                   tr_text(QStringLiteral(
                               "The board on '{0}' cannot be used without the correct firmware."))
                       .replace(QStringLiteral("{0}"), port));
        session_service->reset_to_default();
    });
}

// Handles a link that broke while in use. The flag it sets stays set until the next port is
// opened, so later reports of the same loss end in the log.
void ConnectionController::handle_serial_listening_error(const QString& error_message) {
    guard_slot(logger(), "handle_serial_listening_error", [&] {
        if (_link_loss_reported) {
            // The same vanished device reported a second time (a failed write and the listener).
            logger().warning(
                QStringLiteral("Serial listening error after the loss was reported: ") +
                error_message);
            return;
        }
        // Marked before anything is shown: a second report may arrive while the message is open.
        _link_loss_reported = true;
        logger().error(QStringLiteral("Serial listening error: ") + error_message);
        // Closing a vanished device may well fail; that must not keep the reset and the message
        // below from happening.
        try {
            if (serial_service->is_connected())
                serial_service->disconnect();
        } catch (const std::exception& e) {
            logger().debug(QStringLiteral("Error forcing serial disconnect: ") + error_text(e));
        }
        // Done before the message, so the window and the session already show the link as ended
        // while the user reads it.
        _reset_connection_state();
        show_error(QStringLiteral("Connection Lost"),
                   QStringLiteral("Connection lost: ") + error_message);
        // Listening starts before the handshake has a verdict, so this can be emitted for a link
        // that never had its connection_established.
        Q_EMIT connection_lost();
    });
}

// The common end of a failed, closed or lost link. It does not close the port: each caller comes
// here after the port was closed, failed to open, or could not be closed. The callback is
// optional.
void ConnectionController::_reset_connection_state() {
    view->set_connection_status(false, std::nullopt);
    session_service->reset_to_default();
    handshake_manager->stop();
    if (_stop_sync_waiting)
        _stop_sync_waiting();
}

// Ends the watcher first, then a connection run still in progress. Each may take the default 2000
// ms and, after a forced termination, TERMINATE_WAIT_MS more; with its initial 2000 that makes up
// to 8000 ms for both, besides the time their stop() calls need. An open port is not closed here.
void ConnectionController::cleanup() {
    guard_slot(logger(), "cleanup", [&] {
        if (device_watcher_thread) {
            logger().debug(QStringLiteral("Cleaning up DeviceWatcher thread..."));
            cleanup_thread(device_watcher_thread, device_watcher_worker.data());
        }
        if (thread) {
            logger().debug(QStringLiteral("Cleaning up SerialConnection thread..."));
            // A worker that has already deleted itself arrives as null; its stop() is then skipped
            // and the thread is just told to quit.
            cleanup_thread(thread, connection_worker.data());
        }
    });
}

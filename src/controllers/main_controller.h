#pragma once

#include "maestro_export.h"
#include "models/action.h"
#include "models/button.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ActionExecutor;
class ConfigService;
class ConnectionController;
class FlashController;
class FlasherService;
class HandshakeManager;
class ProfileController;
class SerialService;
class SessionService;
class SyncController;
class UpdateController;
class View;

// The application core. It builds the feature controllers, wires the window, the services and the
// controllers together, starts and stops the application, routes every line the device sends by
// edition, runs the pressed button's action, and carries out the editing of buttons (activation,
// saving, icons, copy and paste, the virtual keyboard). GUI thread only.
//
// The six collaborators belong to the entry point and outlive the core; the core owns everything
// it creates.
class MAESTRO_EXPORT MainController : public QObject {
    Q_OBJECT
public:
    // The flasher service may be null: nothing in the core calls it, it is only handed on.
    MainController(View* view, SerialService* serial_service, ConfigService* config_service,
                   ActionExecutor* action_executor, FlasherService* flasher_service,
                   SessionService* session_service);
    ~MainController() override;

    View* const view;
    SerialService* const serial_service;
    ConfigService* const config_service;
    ActionExecutor* const action_executor;
    FlasherService* const flasher_service;
    SessionService* const session_service;

    // Created by the core, in this order (members are initialised in declaration order). The
    // handshake manager is declared before the connection controller, which holds a pointer to
    // it, so that it is destroyed after it.
    const std::unique_ptr<HandshakeManager> handshake_manager;
    UpdateController* const update_controller;   // child of the core
    FlashController* const flash_controller;     // child of the core
    ProfileController* const profile_controller; // child of the core
    SyncController* const sync_controller;       // child of the core
    const std::unique_ptr<ConnectionController> connection_controller;
    // The button clipboard: none until the first successful copy.
    std::optional<Button> _copied_button_data;

    // Called once by the entry point after construction: device watcher, port list, profile
    // list, edition display, the update check, then the first profile.
    void start_app();
    // Called once by the entry point before the application closes. Besides the controllers'
    // threads it also ends a macro that is still playing and closes a port that is still open,
    // each within a bounded wait, so no thread outlives the objects it uses.
    void cleanup();

    // How long cleanup() waits for a playing macro to end after asking it to stop, and after a
    // forced termination. Tests shorten them.
    static int MACRO_STOP_TIMEOUT_MS;
    static int MACRO_TERMINATE_WAIT_MS;

    // Button dispatch, also used by the line routing.
    void _handle_community_protocol(const QString& data);
    void _handle_pro_button_press(const QString& data);
    void _handle_button_press(const QString& data);
    void _execute_button_action(int global_button_id);

    // Button editing helpers.
    QString _resolve_icon_path(int global_button_id, const QString& source_path);
    void _update_button_icon(const Button& button);

public Q_SLOTS:
    void handle_data_received(const QString& data);
    void _execute_action(const Action& action);
    void _on_window_shown();

    void _on_grid_button_clicked(int global_button_id);
    void _on_button_config_changed(const Button& button);
    void _on_select_button_icon_requested(int global_button_id, const QString& source_path);
    void _on_remove_button_icon_requested(int global_button_id);
    void _on_copy_button_requested(int global_button_id);
    void _on_paste_button_requested(int target_global_button_id);
    void _on_open_virtual_keyboard_requested(const QStringList& current_combination);

Q_SIGNALS:
    void action_requested(const Action& action);
    void visual_feedback_requested(int global_button_id);

private:
    void _connect_signals();
    void _connect_view_signals();
    void _connect_service_signals();
    void _connect_action_executor_signals();
    void _connect_internal_signals();

    void _on_macro_error(const QString& message);
    // Deletes the icon file a button named until its profile was saved without it.
    void _delete_replaced_icon_file(Button& stored, const std::optional<QString>& old_icon);
    void _stop_running_macro();
    void _close_open_port();
};

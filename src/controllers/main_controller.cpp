#include "controllers/main_controller.h"

#include "controllers/connection_controller.h"
#include "controllers/flash_controller.h"
#include "controllers/profile_controller.h"
#include "controllers/sync_controller.h"
#include "controllers/update_controller.h"
#include "services/action_executor.h"
#include "services/config_service.h"
#include "services/handshake_manager.h"
#include "services/serial_service.h"
#include "services/session_service.h"
#include "utils/abandoned_threads.h"
#include "utils/constants.h"
#include "utils/device_number.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/slot_guard.h"
#include "views/main_window.h"
#include "views/widgets/button_editor_panel.h"
#include "views/widgets/grid_panel_signals.h"
#include "views/widgets/virtual_keyboard_dialog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <algorithm>
#include <functional>

VELMORA_LOGGER(logger, "velmora.controllers.main_controller")

int MainController::MACRO_STOP_TIMEOUT_MS = 2000;
int MainController::MACRO_TERMINATE_WAIT_MS = 2000;

namespace {

// The field after the first `separator`, up to the next one or the end of the line.
QString field_after(const QString& line, QChar separator) {
    return line.section(separator, 1, 1);
}

template <typename T> T* required(T* collaborator, const char* name) {
    if (collaborator == nullptr)
        throw VelmoraError(
            QStringLiteral("The application core needs its %1.").arg(QLatin1String(name)));
    return collaborator;
}

} // namespace

MainController::MainController(View* view, SerialService* serial_service,
                               ConfigService* config_service, ActionExecutor* action_executor,
                               FlasherService* flasher_service, SessionService* session_service)
    : QObject(nullptr), view(required(view, "main window")),
      serial_service(required(serial_service, "serial service")),
      config_service(required(config_service, "profile store")),
      action_executor(required(action_executor, "action executor")),
      flasher_service(flasher_service),
      session_service(required(session_service, "session service")),
      handshake_manager(std::make_unique<HandshakeManager>(serial_service, session_service)),
      update_controller(new UpdateController(view, this)),
      flash_controller(new FlashController(view, flasher_service, serial_service, this)),
      profile_controller(
          new ProfileController(view, config_service, session_service, serial_service, this)),
      // Before the connection controller, which is handed its stop_waiting.
      sync_controller(new SyncController(view, serial_service, session_service, this)),
      connection_controller(std::make_unique<ConnectionController>(
          view, serial_service, session_service, handshake_manager.get(),
          [sync = sync_controller] { sync->stop_waiting(); })) {
    qRegisterMetaType<Action>();
    qRegisterMetaType<Button>();
    // The firmware offer is made only for an upload that can run.
    FlashController* flash = flash_controller;
    connection_controller->_firmware_missing_files = [flash](const QString& port) {
        return flash->_missing_for_upload(port);
    };
    _copied_button_data.reset();
    _connect_signals();
}

MainController::~MainController() = default;

// ---------------------------------------------------------------------------------------------
// Wiring

void MainController::_connect_signals() {
    _connect_view_signals();
    _connect_service_signals();
    _connect_action_executor_signals();
    _connect_internal_signals();
}

void MainController::_connect_view_signals() {
    ConnectionController* connections = connection_controller.get();
    ProfileController* profiles = profile_controller;
    // 1-2
    connect(view, &View::connect_button_clicked, connections,
            &ConnectionController::handle_serial_connect);
    connect(view, &View::update_ports_button_clicked, connections,
            &ConnectionController::update_ports_list);
    // 3-6
    connect(view, &View::profile_selected, profiles, &ProfileController::handle_profile_change);
    connect(view, &View::create_profile_requested, profiles,
            &ProfileController::on_create_profile_requested);
    connect(view, &View::rename_profile_requested, profiles,
            &ProfileController::on_rename_profile_requested);
    connect(view, &View::delete_profile_requested, profiles,
            &ProfileController::on_delete_profile_requested);
    // 7-9
    connect(view, &View::grid_button_clicked, this, &MainController::_on_grid_button_clicked);
    connect(view, &View::space_changed, profiles, &ProfileController::on_space_changed);
    connect(view, &View::rename_space_requested, profiles,
            &ProfileController::on_rename_space_requested);
    // 10-13
    connect(view, &View::button_config_changed, this, &MainController::_on_button_config_changed);
    connect(view, &View::select_button_icon_requested, this,
            &MainController::_on_select_button_icon_requested);
    connect(view, &View::remove_button_icon_requested, this,
            &MainController::_on_remove_button_icon_requested);
    connect(view->button_editor_panel, &ButtonEditorPanel::open_virtual_keyboard_requested, this,
            &MainController::_on_open_virtual_keyboard_requested);
    // 14
    connect(view, &View::show_onboard_config_requested, sync_controller,
            &SyncController::request_onboard_config);
    // 15-17
    connect(view->grid_panel_signals, &GridPanelSignals::copy_button_requested, this,
            &MainController::_on_copy_button_requested);
    connect(view->grid_panel_signals, &GridPanelSignals::paste_button_requested, this,
            &MainController::_on_paste_button_requested);
    connect(view, &View::window_shown, this, &MainController::_on_window_shown);
}

void MainController::_connect_service_signals() {
    ConnectionController* connections = connection_controller.get();
    // 18-19
    connect(serial_service, &SerialService::connection_lost, connections,
            &ConnectionController::handle_serial_listening_error);
    connect(serial_service, &SerialService::data_received, this,
            &MainController::handle_data_received);
    // 20-21: one signal; the window learns the edition before the profile list is refreshed.
    connect(session_service, &SessionService::edition_changed, view, &View::on_edition_changed);
    connect(session_service, &SessionService::edition_changed, profile_controller,
            &ProfileController::update_profiles_list);
    // 22
    connect(connections, &ConnectionController::space_notification_needed, profile_controller,
            &ProfileController::notify_space_to_device);
    // 23
    connect(connections, &ConnectionController::flash_requested, flash_controller,
            &FlashController::initiate_flashing);
}

void MainController::_connect_action_executor_signals() {
    // 24-28; 27 and 28 share one signal, so the feedback is hidden before the dialog opens.
    connect(action_executor, &ActionExecutor::macro_started, view, &View::show_macro_feedback);
    connect(action_executor, &ActionExecutor::step_completed, view, &View::update_macro_feedback);
    connect(action_executor, &ActionExecutor::macro_finished, view, &View::hide_macro_feedback);
    connect(action_executor, &ActionExecutor::macro_error, view, &View::hide_macro_feedback);
    connect(action_executor, &ActionExecutor::macro_error, this, &MainController::_on_macro_error);
}

void MainController::_connect_internal_signals() {
    // 29-30
    connect(this, &MainController::action_requested, this, &MainController::_execute_action);
    connect(this, &MainController::visual_feedback_requested, view,
            &View::trigger_mini_grid_feedback);
    // 31: the reconnection takes the path of the user's own press.
    connect(flash_controller, &FlashController::reconnect_requested, view->connect_button,
            &QPushButton::click);
}

void MainController::_on_macro_error(const QString& message) {
    guard_slot(logger(), "_on_macro_error",
               [&] { view->show_error_message(QStringLiteral("Macro Error"), message); });
}

// ---------------------------------------------------------------------------------------------
// Start and shutdown

void MainController::start_app() {
    connection_controller->start_device_watcher();
    connection_controller->update_ports_list();
    profile_controller->update_profiles_list();
    view->on_edition_changed(session_service->get_current_edition());
    update_controller->start();
    const QStringList profiles = profile_controller->get_available_profiles();
    if (!profiles.isEmpty()) {
        profile_controller->handle_profile_change(profiles.first());
    } else {
        view->show_error_message(tr("Error"),
                                 tr("No profiles found. Please restart the application."));
    }
}

void MainController::cleanup() {
    logger().info(QStringLiteral("Cleaning up background threads before closing..."));
    handshake_manager->stop();
    update_controller->cleanup();
    flash_controller->cleanup();
    sync_controller->cleanup();
    connection_controller->cleanup();
    // A macro still playing and a port still open would otherwise outlive the objects they use.
    _stop_running_macro();
    _close_open_port();
}

void MainController::_stop_running_macro() {
    QPointer<QThread> thread = action_executor->macro_thread();
    if (!thread || !thread->isRunning())
        return;
    try {
        logger().info(QStringLiteral("Stopping the macro that is still playing..."));
        action_executor->stop_macro();
        if (thread)
            thread->quit();
        if (!thread || thread->wait(QDeadlineTimer(std::max(MACRO_STOP_TIMEOUT_MS, 0))))
            return;
        logger().warning(QStringLiteral("Macro thread did not stop in time. Forcing."));
        thread->terminate();
        if (thread && !thread->wait(QDeadlineTimer(std::max(MACRO_TERMINATE_WAIT_MS, 0)))) {
            logger().error(QStringLiteral("Macro thread still running after forced termination."));
            note_abandoned_thread();
        }
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error stopping the macro: ") + error_text(e));
    }
}

void MainController::_close_open_port() {
    // A port whose listener has ended after a loss is still held until it is closed.
    if (!serial_service->serial_port())
        return;
    try {
        logger().info(QStringLiteral("Closing the serial port..."));
        serial_service->disconnect();
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error closing the serial port: ") + error_text(e));
    }
}

void MainController::_on_window_shown() {
    guard_slot(logger(), "_on_window_shown", [&] {
        const Edition edition = session_service->get_current_edition();
        view->on_edition_changed(edition);
        logger().debug(QStringLiteral("Window shown - Refreshed edition state: ") +
                       edition_value(edition));
    });
}

// ---------------------------------------------------------------------------------------------
// Device line routing and button dispatch

void MainController::handle_data_received(const QString& data) {
    guard_slot(logger(), "handle_data_received", [&] {
        if (handshake_manager->handle_data(data))
            return;
        // Until a handshake has succeeded no line means anything.
        if (handshake_manager->state() != HandshakeState::DONE)
            return;
        if (!session_service->is_pro()) {
            _handle_community_protocol(data);
            return;
        }
        if (sync_controller->handle_incoming_data(data))
            return;
        if (data.startsWith(QLatin1String("button_pressed:"))) {
            _handle_pro_button_press(data);
        } else if (data.startsWith(QLatin1String("ACK:"))) {
            // The device confirms a command; nothing to do.
        } else if (data.startsWith(QLatin1String("ACK_PENDING:"))) {
            const QString text = data.mid(12).trimmed();
            const QString shown = QStringLiteral("⚠ ") + text;
            view->status_bar->showMessage(
                QCoreApplication::translate("MainController", shown.toUtf8().constData()), 10000);
            logger().warning(QStringLiteral("Persistence pending: ") + text);
        } else if (data.startsWith(QLatin1String("ERR:"))) {
            const QString text = data.mid(4).trimmed();
            try {
                view->show_error_message(tr("Device Error"), text);
            } catch (const std::exception&) {
                logger().error(QStringLiteral("Device reported error: ") + data);
            }
        } else if (data == QLatin1String("ACK_HEARTBEAT")) {
            // The heartbeat's answer; nothing to do.
        } else {
            logger().warning(QStringLiteral("[PRO SESSION] Datos desconocidos recibidos: ") + data);
        }
    });
}

void MainController::_handle_community_protocol(const QString& data) {
    using Handler = std::function<void(const QString&)>;
    const std::pair<QLatin1String, Handler> handlers[] = {
        {QLatin1String("button_"), [this](const QString& line) { _handle_button_press(line); }},
        {QLatin1String("BTN_IND1_PRESSED"),
         [this](const QString&) { profile_controller->handle_space_prev(); }},
        {QLatin1String("BTN_IND2_PRESSED"),
         [this](const QString&) { profile_controller->handle_space_next(); }},
    };
    for (const auto& [prefix, handler] : handlers) {
        if (data.startsWith(prefix)) {
            handler(data);
            return;
        }
    }
    logger().warning(QStringLiteral("[COMMUNITY SESSION] Datos desconocidos recibidos: ") + data);
}

void MainController::_handle_pro_button_press(const QString& data) {
    DeviceNumber number;
    try {
        number = parse_device_number(field_after(data, QLatin1Char(':')));
    } catch (const ValueError& e) {
        logger().error(QStringLiteral("Error al parsear el mensaje Pro '") + data +
                       QStringLiteral("': ") + e.message());
        return;
    }
    // A well-formed number beyond any int is just another unknown position.
    const int position = number.value.value_or(-1);
    if (!number.value) {
        logger().warning(QStringLiteral("ID de botón Pro desconocido: ") + number.decimal);
    } else if (position == 9) {
        profile_controller->handle_space_prev();
    } else if (position == 10) {
        profile_controller->handle_space_next();
    } else if (position >= 0 && position <= 8) {
        _execute_button_action(profile_controller->get_active_space() * 9 + position);
    } else {
        logger().warning(QStringLiteral("ID de botón Pro desconocido: ") +
                         QString::number(position));
    }
}

void MainController::_handle_button_press(const QString& data) {
    int global_button_id = 0;
    try {
        const DeviceNumber number = parse_device_number(field_after(data, QLatin1Char('_')));
        // A button id travels as an int (the feedback signal's argument): a larger number
        // cannot name a button.
        if (!number.value)
            throw ValueError(QStringLiteral("número fuera de rango: '%1'")
                                 .arg(field_after(data, QLatin1Char('_'))));
        global_button_id = *number.value;
    } catch (const ValueError& e) {
        logger().error(QStringLiteral("Error procesando mensaje Community '") + data +
                       QStringLiteral("': ") + e.message());
        return;
    }
    // No range check: the profile store answers for ids it does not hold.
    _execute_button_action(global_button_id);
}

void MainController::_execute_button_action(int global_button_id) {
    try {
        Q_EMIT visual_feedback_requested(global_button_id);
        std::optional<Action> action;
        {
            const Button& button = config_service->get_button_config(global_button_id);
            if (button.is_active) {
                const auto it = button.actions.constFind(Button::SINGLE_CLICK);
                if (it != button.actions.constEnd())
                    action = *it;
            }
        }
        // A copy: running it may open a dialog whose event loop changes the profile.
        if (action)
            Q_EMIT action_requested(*action);
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Error procesando acción para el botón ") +
                       QString::number(global_button_id) + QStringLiteral(": ") + error_text(e));
    } catch (...) {
        logger().error(QStringLiteral("Error procesando acción para el botón ") +
                       QString::number(global_button_id) + QStringLiteral(": unknown error"));
    }
}

void MainController::_execute_action(const Action& action) {
    const auto show_action_error = [this](const QString& text) {
        view->show_error_message(tr("Action Error"), text);
    };
    guard_slot(
        logger(), "_execute_action",
        [&] {
            try {
                action_executor->execute(action);
            } catch (const ActionExecutionError& e) {
                show_action_error(e.message());
            }
        },
        show_action_error);
}

// ---------------------------------------------------------------------------------------------
// Button editing

void MainController::_on_grid_button_clicked(int global_button_id) {
    const auto show_config_error = [this](const QString& text) {
        view->show_error_message(tr("Configuration Error"), text);
    };
    guard_slot(
        logger(), "_on_grid_button_clicked",
        [&] {
            try {
                // The window gets a copy: its calls may run nested event loops. The store is
                // handed one too, so a failed save leaves its button as the document has it.
                Button button = config_service->get_button_config(global_button_id);
                const bool activated = !button.is_active;
                if (activated) {
                    button.is_active = true;
                    config_service->save_button_config(button);
                }
                if (activated)
                    view->update_single_button_display(button);
                view->set_selected_button_in_grid(global_button_id);
                view->button_editor_panel->load_button_config(button);
            } catch (const ConfigError& e) {
                show_config_error(e.message());
            }
        },
        show_config_error);
}

void MainController::_on_button_config_changed(const Button& button) {
    const auto show_config_error = [this](const QString& text) {
        view->show_error_message(tr("Configuration Error"), text);
    };
    guard_slot(
        logger(), "_on_button_config_changed",
        [&] {
            try {
                const Button saved = button;
                config_service->save_button_config(saved);
                view->update_single_button_display(saved);
                if (!saved.is_active) {
                    view->set_selected_button_in_grid(std::nullopt);
                    view->button_editor_panel->set_button_selected_state(false);
                }
            } catch (const ConfigError& e) {
                show_config_error(e.message());
            }
        },
        show_config_error);
}

void MainController::_on_select_button_icon_requested(int global_button_id,
                                                      const QString& source_path) {
    const auto show_icon_error = [this](const QString& text) {
        view->show_error_message(tr("Icon Error"), text);
    };
    guard_slot(
        logger(), "_on_select_button_icon_requested",
        [&] {
            try {
                // A copy, so a failed save leaves the store's button with the icon it had.
                Button changed = config_service->get_button_config(global_button_id);
                changed.icon = _resolve_icon_path(global_button_id, source_path);
                _update_button_icon(changed);
            } catch (const ConfigError& e) {
                show_icon_error(e.message());
            }
        },
        show_icon_error);
}

QString MainController::_resolve_icon_path(int global_button_id, const QString& source_path) {
    if (source_path.startsWith(QLatin1String(":/")))
        return source_path;
    // Refused before the store copies it: a file of another kind would sit in the profile as an
    // icon that never shows. A missing file, and anything but a regular file (which would block
    // when opened), are left to the store's own message.
    if (QFileInfo(source_path).isFile() && !QImageReader(source_path).canRead())
        throw ConfigError(
            tr("The file \"%1\" is not an image and cannot be used as an icon.").arg(source_path));
    return config_service->copy_icon_to_profile(global_button_id, source_path);
}

void MainController::_on_remove_button_icon_requested(int global_button_id) {
    const auto show_icon_error = [this](const QString& text) {
        view->show_error_message(tr("Icon Error"), text);
    };
    guard_slot(
        logger(), "_on_remove_button_icon_requested",
        [&] {
            try {
                Button& stored = config_service->get_button_config(global_button_id);
                const std::optional<QString> old_icon = stored.icon;
                stored.icon = std::nullopt;
                // The file goes only once the saved profile no longer names it: a failed save
                // keeps both the file and the icon.
                try {
                    config_service->save_button_config(stored);
                } catch (...) {
                    stored.icon = old_icon;
                    throw;
                }
                _delete_replaced_icon_file(stored, old_icon);
                const Button button = stored;
                view->update_button_icon_in_editor(button.icon);
                view->update_single_button_display(button);
            } catch (const ConfigError& e) {
                show_icon_error(e.message());
            }
        },
        show_icon_error);
}

void MainController::_delete_replaced_icon_file(Button& stored,
                                                const std::optional<QString>& old_icon) {
    if (!old_icon || old_icon->isEmpty() || old_icon->startsWith(QLatin1String(":/")))
        return;
    // The store deletes the file the button names, and only a copy inside the profile's icons
    // folder; it is shown the old name for that call alone, while nothing else can run.
    struct Restore {
        Button& button;
        ~Restore() { button.icon = std::nullopt; }
    } restore{stored};
    stored.icon = old_icon;
    config_service->remove_profile_icon(stored.global_id);
}

void MainController::_update_button_icon(const Button& button) {
    const Button shown = button;
    config_service->save_button_config(button);
    view->update_button_icon_in_editor(shown.icon);
    view->update_single_button_display(shown);
}

void MainController::_on_copy_button_requested(int global_button_id) {
    const QString id = QString::number(global_button_id);
    const auto report_copy_error = [this, id](const QString& text) {
        logger().error(QStringLiteral("Error al copiar el botón ") + id + QStringLiteral(": ") +
                       text);
        view->show_error_message(tr("Error al Copiar"), text);
    };
    guard_slot(
        logger(), "_on_copy_button_requested",
        [&] {
            try {
                const Button& button_to_copy = config_service->get_button_config(global_button_id);
                // Button is a value: the copy shares no actions or parameters with its source.
                _copied_button_data = Button(button_to_copy);
                logger().info(QStringLiteral("Botón ") + id +
                              QStringLiteral(" copiado al portapapeles."));
                view->status_bar->showMessage(tr("Botón copiado."), 3000);
            } catch (const ConfigError& e) {
                report_copy_error(e.message());
            }
        },
        [this](const QString& text) { view->show_error_message(tr("Error al Copiar"), text); });
}

void MainController::_on_paste_button_requested(int target_global_button_id) {
    const QString id = QString::number(target_global_button_id);
    guard_slot(logger(), "_on_paste_button_requested", [&] {
        if (!_copied_button_data) {
            view->show_warning_message(tr("Pegar Acción"),
                                       tr("No hay ninguna acción de botón en el portapapeles."));
            return;
        }
        try {
            Button pasted_button(target_global_button_id);
            pasted_button.name = _copied_button_data->name;
            pasted_button.actions = _copied_button_data->actions;
            pasted_button.is_active = true;
            config_service->save_button_config(pasted_button);
            view->update_single_button_display(pasted_button);
            logger().info(QStringLiteral("Acción pegada en el botón ") + id + QStringLiteral("."));
        } catch (const ConfigError& e) {
            logger().error(QStringLiteral("Error al pegar en el botón ") + id +
                           QStringLiteral(": ") + e.message());
        }
    });
}

void MainController::_on_open_virtual_keyboard_requested(const QStringList& current_combination) {
    guard_slot(logger(), "_on_open_virtual_keyboard_requested", [&] {
        QPointer<VirtualKeyboardDialog> dialog =
            new VirtualKeyboardDialog(current_combination, view);
        connect(dialog, &VirtualKeyboardDialog::combination_selected, view->button_editor_panel,
                &ButtonEditorPanel::update_keystroke_display);
        dialog->exec();
        if (dialog)
            dialog->deleteLater();
    });
}

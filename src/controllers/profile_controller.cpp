/*
 * Carries out a profile or space request in the store first and, once the store has accepted it,
 * brings the window, the connected device and the signal listeners up to date from the store's
 * active profile. A refusal arrives as ConfigError, is shown to the user and skips the steps after
 * the failing call. Creating and renaming end in the same switch as picking a profile, and so does
 * deleting the active one while others remain. The device is told of a space only while a port is
 * open, and a failed send does not undo the operation.
 */
#include "controllers/profile_controller.h"

#include "services/config_service.h"
#include "services/serial_service.h"
#include "services/session_service.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/slot_guard.h"
#include "views/main_window.h"
#include "views/widgets/mini_grid_widget.h"

#include <QCoreApplication>

VELMORA_LOGGER(logger, "velmora.controllers.profile_controller")

ProfileController::ProfileController(View* view, ConfigService* config_service,
                                     SessionService* session_service, SerialService* serial_service,
                                     QObject* parent)
    : BaseController(view, parent), _config_service(config_service),
      _session_service(session_service), _serial_service(serial_service) {}

ProfileController::~ProfileController() = default;

QStringList ProfileController::get_available_profiles() const {
    return _config_service->get_available_profiles();
}

int ProfileController::get_active_space() const {
    return _config_service->get_active_space();
}

// Reads the names from the store on every call, so it has to run after a change to the store, not
// before. The window is filled before the signal goes out.
void ProfileController::update_profiles_list() {
    guard_slot(logger(), "update_profiles_list", [&] {
        const QStringList names = _config_service->get_available_profiles();
        view->update_profiles_list(names);
        Q_EMIT profiles_list_updated(names);
    });
}

// Loads even when the name is already active, which a rename relies on to show the profile under
// its new name. If the load throws, the selection, the buttons and the device are left as they
// were and profile_changed is not emitted.
void ProfileController::handle_profile_change(const QString& profile_name) {
    guard_slot(logger(), "handle_profile_change", [&] {
        try {
            _config_service->load_profile(profile_name);
            view->set_active_profile(profile_name);
            _update_view_from_profile();
            _notify_space_to_device();
            Q_EMIT profile_changed(profile_name);
        } catch (const ConfigError& e) {
            show_error(QStringLiteral("Configuration Error"), e.message());
        }
    });
}

// The list goes first so that a new name is already in it when the switch selects that name. A
// ConfigError from the load is handled inside handle_profile_change and does not reach the
// caller's own catch.
void ProfileController::_refresh_profile_ui(const QString& profile_name) {
    update_profiles_list();
    handle_profile_change(profile_name);
}

void ProfileController::on_create_profile_requested(const QString& new_profile_name) {
    guard_slot(logger(), "on_create_profile_requested", [&] {
        // The store files the profile under the trimmed name; the list, the switch and the
        // message must all use that same name.
        const QString name = new_profile_name.trimmed();
        try {
            _config_service->create_profile(name);
            _refresh_profile_ui(name);
            show_info(QStringLiteral("Success"), QStringLiteral("Profile '") + name +
                                                     QStringLiteral("' created successfully."));
        } catch (const ConfigError& e) {
            show_error(QStringLiteral("Profile Creation Error"), e.message());
        }
    });
}

void ProfileController::on_rename_profile_requested(const QString& old_name,
                                                    const QString& new_name) {
    guard_slot(logger(), "on_rename_profile_requested", [&] {
        // The trimmed name is used for the store, the switch and the message alike: "  Studio " is
        // renamed to and reported as "Studio".
        const QString name = new_name.trimmed();
        try {
            _config_service->rename_profile(old_name, name);
            // Loads the renamed profile, so it becomes the active one even if another was active
            // before.
            _refresh_profile_ui(name);
            show_info(QStringLiteral("Success"), QStringLiteral("Profile '") + old_name +
                                                     QStringLiteral("' has been renamed to '") +
                                                     name + QStringLiteral("'."));
        } catch (const ConfigError& e) {
            show_error(QStringLiteral("Profile Rename Error"), e.message());
        }
    });
}

void ProfileController::on_delete_profile_requested(const QString& profile_name) {
    guard_slot(logger(), "on_delete_profile_requested", [&] {
        // Only a listed profile may go: the store would remove any folder of that name, a
        // folder without a profile document included.
        if (!_config_service->get_available_profiles().contains(profile_name)) {
            show_error(QStringLiteral("Profile Deletion Error"),
                       QCoreApplication::translate("ConfigService",
                                                   "El perfil '%1' no existe para ser eliminado.")
                           .arg(profile_name));
            return;
        }
        try {
            // Has to be read before the deletion, because afterwards the store's active profile
            // can no longer be relied on to answer it. The has_value() test comes first since
            // there may be no active profile to take a name from.
            const bool was_active = _config_service->active_profile.has_value() &&
                                    _config_service->active_profile->name == profile_name;
            _config_service->delete_profile(profile_name);
            update_profiles_list();
            if (was_active)
                _handle_active_profile_deleted();
            show_info(QStringLiteral("Success"), QStringLiteral("Profile '") + profile_name +
                                                     QStringLiteral("' deleted successfully."));
        } catch (const ConfigError& e) {
            show_error(QStringLiteral("Profile Deletion Error"), e.message());
        }
    });
}

// The names are read after the deletion, so the deleted one is not a candidate: with A, B and C
// listed and A deleted while active, B is loaded.
void ProfileController::_handle_active_profile_deleted() {
    const QStringList names = _config_service->get_available_profiles();
    if (!names.isEmpty())
        handle_profile_change(names.first());
    else
        show_error(QStringLiteral("Error"), QStringLiteral("All profiles were deleted."));
}

void ProfileController::on_space_changed(int new_space_index) {
    guard_slot(logger(), "on_space_changed", [&] {
        // Choosing the space that is already active does nothing: no store call, no repaint and no
        // line to the device.
        if (new_space_index == _config_service->get_active_space())
            return;
        try {
            _config_service->set_active_space(new_space_index);
            _update_view_from_profile();
            // Comes after set_active_space, so the device is not told of a space the store has
            // refused.
            _notify_space_to_device();
        } catch (const ConfigError& e) {
            show_error(QStringLiteral("Configuration Error"), e.message());
        }
    });
}

// The active index stays the same when a space is renamed, so the window is refreshed but the
// device is not notified.
void ProfileController::on_rename_space_requested(int space_index, const QString& new_name) {
    guard_slot(logger(), "on_rename_space_requested", [&] {
        try {
            _config_service->save_space_name(space_index, new_name);
            _update_view_from_profile();
        } catch (const ConfigError& e) {
            show_error(QStringLiteral("Configuration Error"), e.message());
        }
    });
}

void ProfileController::handle_space_prev() {
    const int current = _config_service->get_active_space();
    if (current > 0)
        on_space_changed(current - 1);
}

void ProfileController::handle_space_next() {
    const int current = _config_service->get_active_space();
    // The last valid index is SPACE_COUNT - 1. With a count of 4, for example, space 2 moves on to
    // 3, while at 3 the test 4 < 4 fails and the press is ignored.
    if (current + 1 < Profile::SPACE_COUNT)
        on_space_changed(current + 1);
}

// Without an active profile the window keeps what it shows and view_refresh_needed is not emitted.
// The main grid and the mini grid get the same buttons and space, so a change to one call needs
// the same change in the other.
void ProfileController::_update_view_from_profile() {
    if (!_config_service->active_profile)
        return;
    const Profile& profile = *_config_service->active_profile;
    view->update_buttons_display(profile.buttons, profile.active_space);
    view->update_space_indicators(profile.active_space, profile.space_names);
    view->mini_grid_widget->update_buttons_display(profile.buttons, profile.active_space);
    Q_EMIT view_refresh_needed();
}

void ProfileController::notify_space_to_device() {
    guard_slot(logger(), "notify_space_to_device", [&] { _notify_space_to_device(); });
}

// Callers in this class already run inside guard_slot and use this form directly; the public one
// adds the guard for outside callers.
void ProfileController::_notify_space_to_device() {
    if (!_serial_service->is_connected())
        return;
    const int space = _config_service->get_active_space();
    try {
        _serial_service->send_data(QStringLiteral("SPACE:") + QString::number(space));
    } catch (const SerialConnectionError& e) {
        // The port closed between the check and the send; the loss is the connection
        // controller's to report, and the profile operation itself has succeeded.
        logger().warning(QStringLiteral("Active space not sent: ") + e.message());
        return;
    }
    // Reached only after the line was handed over without an error; with no port open, or after a
    // failed send, listeners hear nothing.
    Q_EMIT space_notification_needed(space);
}

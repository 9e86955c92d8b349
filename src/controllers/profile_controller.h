#pragma once

#include "controllers/base_controller.h"
#include "quiver_export.h"

#include <QString>
#include <QStringList>

class ConfigService;
class SerialService;
class SessionService;

// Carries out the user's profile and space operations against the profile store, refreshes the
// window from the active profile and tells a connected device its active space ("SPACE:<n>").
// Holds no profile data of its own. GUI thread only.
class QUIVER_EXPORT ProfileController : public BaseController {
    Q_OBJECT
public:
    ProfileController(View* view, ConfigService* config_service, SessionService* session_service,
                      SerialService* serial_service, QObject* parent = nullptr);
    ~ProfileController() override;

    ConfigService* const _config_service;
    SessionService* const _session_service;
    SerialService* const _serial_service;

    QStringList get_available_profiles() const;
    // The store's active space, 0 without an active profile.
    int get_active_space() const;
    // The device's navigation buttons; neither wraps around.
    void handle_space_prev();
    void handle_space_next();
    // Sends "SPACE:<active space>" while a port is open.
    void notify_space_to_device();

public Q_SLOTS:
    void update_profiles_list();
    void handle_profile_change(const QString& profile_name);
    void on_create_profile_requested(const QString& new_profile_name);
    void on_rename_profile_requested(const QString& old_name, const QString& new_name);
    void on_delete_profile_requested(const QString& profile_name);
    void on_space_changed(int new_space_index);
    void on_rename_space_requested(int space_index, const QString& new_name);

Q_SIGNALS:
    void profile_changed(const QString& profile_name);
    void profiles_list_updated(const QStringList& profiles);
    void view_refresh_needed();
    void space_notification_needed(int space_index);

private:
    void _refresh_profile_ui(const QString& profile_name);
    void _handle_active_profile_deleted();
    void _update_view_from_profile();
    void _notify_space_to_device();
};

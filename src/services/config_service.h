#pragma once

#include "models/profile.h"
#include "profilestore_export.h"
#include "utils/errors.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Every refusal of the profile store.
class PROFILESTORE_EXPORT ConfigError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~ConfigError() override;
};

// The profile store: profiles as folders in the per-user configuration folder, each holding
// <name>/<name>.json and, once an icon was chosen, an "icons" folder. Used from the GUI thread
// only.
class PROFILESTORE_EXPORT ConfigService {
public:
    // The configuration folder is Qt's writable application-configuration location (or
    // "user_configs" when that is empty); tests may pass a folder of their own.
    explicit ConfigService(std::optional<QString> config_directory_override = std::nullopt);

    QString config_directory;
    std::optional<Profile> active_profile;

    QStringList get_available_profiles() const;
    void load_profile(const QString& profile_name);
    void save_active_profile();
    void create_default_profile(const QString& profile_name);
    void create_profile(const QString& profile_name);
    void rename_profile(const QString& old_name, const QString& new_name);
    void delete_profile(const QString& profile_name);

    // Contents of the active profile. The store hands out the profile's own Button objects.
    Button& get_button_config(int global_button_id);
    void save_button_config(const Button& button);
    int get_active_space() const;
    void set_active_space(int space_index);
    QStringList get_space_names() const;
    void save_space_name(int space_index, const QString& new_name);
    QString copy_icon_to_profile(int global_button_id, const QString& source_path);
    void remove_profile_icon(int global_button_id);

    // A profile document larger than this is refused unread: it is far beyond any profile.
    static constexpr qint64 MAX_DOCUMENT_BYTES = qint64(64) * 1024 * 1024;

    static QString default_profile_name();
    // Qt's writable application-configuration location, or "user_configs" when that is empty.
    static QString default_config_directory();

    void _ensure_config_directory_exists();
    QString _get_profile_path(const QString& profile_name) const;
    static void _validate_profile_name(const QString& name);

    // The steps of a rename, in their order. After each of them one complete profile is on disk,
    // listed under the old name or under the new one.
    enum class RenameStep { NEW_DOCUMENT_WRITTEN, FOLDER_MOVED, OLD_DOCUMENT_REMOVED };
    // Test seam: while set, `hook` is called after each step of a rename, so that a test can end
    // the process right there. An empty function removes it.
    static void set_rename_step_hook(std::function<void(RenameStep)> hook);

private:
    QString profile_folder(const QString& profile_name) const;
    QString icons_folder() const;
    // Writes the active profile's document to `path`; a failure raises the save error.
    void write_document(const QString& path) const;
    void activate_new_profile(Profile profile);
};

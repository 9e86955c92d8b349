#include "services/config_service.h"

#include "platform/folder_sync.h"
#include "utils/json_document.h"
#include "utils/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

ConfigError::~ConfigError() = default;

namespace {

VELMORA_LOGGER(logger, "velmora.services.config_service")

std::function<void(ConfigService::RenameStep)>& rename_step_hook() {
    static std::function<void(ConfigService::RenameStep)> hook;
    return hook;
}

void rename_step_done(ConfigService::RenameStep step) {
    if (rename_step_hook())
        rename_step_hook()(step);
}

QString tr_config(const char* text) {
    return QCoreApplication::translate("ConfigService", text);
}

// A name that could leave the configuration folder, or name the folder itself, is never used to
// build a path. The store's own name rule is stricter, but folders made by hand may break it and
// must still load, so only the dangerous names are refused here. A backslash separates folders
// only where the system says so; elsewhere it is an ordinary character of a file name.
bool is_unsafe_name(const QString& name) {
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
           name.contains(QLatin1Char('/')) ||
           (QDir::separator() == QLatin1Char('\\') && name.contains(QLatin1Char('\\'))) ||
           name.contains(QChar(0));
}

// The extension rule of icon copies: from the last dot on, when that dot is neither the first nor
// the last character of the name; lower-cased.
QString icon_extension(const QString& source_path) {
    QString file_name = source_path;
    const qsizetype slash =
        std::max(file_name.lastIndexOf(QLatin1Char('/')), file_name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        file_name = file_name.mid(slash + 1);
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == file_name.size() - 1)
        return QString();
    return file_name.mid(dot).toLower();
}

QString last_path_component(const QString& path) {
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash >= 0 ? path.mid(slash + 1) : path;
}

// Paths are handed out written with "/". Only the system's own separator is turned into it: on a
// system where a backslash is part of a name, it stays.
QString forward_slashes(const QString& path) {
    return QDir::fromNativeSeparators(path);
}

void flush_folder(const QString& folder) {
    if (const std::optional<QString> failure = platform::sync_folder(folder))
        logger().warning(QStringLiteral("Could not flush the folder %1: %2").arg(folder, *failure));
}

std::filesystem::path native_path(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString path_text(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Removes a profile folder with everything in it, the folder's document last: a removal that fails
// part-way keeps the profile listed, so that it can be deleted again once the cause is gone.
// Returns the first entry that could not be removed (or read) with the system's reason. Links
// are removed, never followed; the walk keeps its own list of folders, however deep they go.
std::optional<QString> remove_profile_folder(const QString& folder, const QString& document) {
    namespace fs = std::filesystem;
    const fs::path root = native_path(folder);
    const fs::path kept_last = native_path(document);
    std::optional<QString> failure;
    const auto fail = [&failure](const fs::path& entry, const std::error_code& error) {
        if (!failure)
            failure = path_text(entry) + QStringLiteral(": ") +
                      QString::fromLocal8Bit(error.message().c_str());
    };

    // Every entry below the folder, each folder listed before what it holds.
    std::vector<fs::path> entries;
    std::vector<fs::path> unread{root};
    while (!unread.empty()) {
        const fs::path current = unread.back();
        unread.pop_back();
        std::error_code error;
        fs::directory_iterator it(current, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            entries.push_back(it->path());
            std::error_code kind_error;
            if (it->symlink_status(kind_error).type() == fs::file_type::directory)
                unread.push_back(it->path());
        }
        if (error)
            fail(current, error);
    }

    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (*it == kept_last)
            continue;
        std::error_code error;
        fs::remove(*it, error);
        if (error)
            fail(*it, error);
    }
    if (failure)
        return failure;
    for (const fs::path& last : {kept_last, root}) {
        std::error_code error;
        fs::remove(last, error);
        if (error) {
            fail(last, error);
            return failure;
        }
    }
    return std::nullopt;
}

} // namespace

ConfigService::ConfigService(std::optional<QString> config_directory_override) {
    config_directory =
        config_directory_override ? *config_directory_override : default_config_directory();
    active_profile.reset();
    _ensure_config_directory_exists();
}

QString ConfigService::default_config_directory() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return location.isEmpty() ? QStringLiteral("user_configs") : location;
}

QString ConfigService::default_profile_name() {
    return tr_config("default");
}

void ConfigService::set_rename_step_hook(std::function<void(RenameStep)> hook) {
    rename_step_hook() = std::move(hook);
}

void ConfigService::_ensure_config_directory_exists() {
    QDir().mkpath(config_directory);
    const QString default_name = default_profile_name();
    if (!get_available_profiles().contains(default_name))
        create_default_profile(default_name);
}

QString ConfigService::profile_folder(const QString& profile_name) const {
    return config_directory + QLatin1Char('/') + profile_name;
}

QString ConfigService::_get_profile_path(const QString& profile_name) const {
    return profile_folder(profile_name) + QLatin1Char('/') + profile_name + QStringLiteral(".json");
}

QString ConfigService::icons_folder() const {
    return profile_folder(active_profile->name) + QStringLiteral("/icons");
}

void ConfigService::_validate_profile_name(const QString& name) {
    static const QRegularExpression rule(QStringLiteral("\\A[a-zA-Z0-9_\\- ]+\\z"));
    if (name.isEmpty() || !rule.match(name).hasMatch())
        throw ConfigError(
            tr_config("Nombre de perfil inválido: '%1'. Solo se permiten letras, números, "
                      "espacios, guiones y guiones bajos.")
                .arg(name));
}

QStringList ConfigService::get_available_profiles() const {
    QDir dir(config_directory);
    if (!dir.exists())
        return {};
    QStringList names;
    const auto entries =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (QFileInfo::exists(entry.filePath() + QLatin1Char('/') + name + QStringLiteral(".json")))
            names.append(name);
    }
    // By character code, letter case included. QString's own order compares UTF-16 units, which
    // puts characters beyond U+FFFF before U+E000-U+FFFF; code points keep them last.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QList<uint> ca = a.toUcs4();
        const QList<uint> cb = b.toUcs4();
        return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
    });
    return names;
}

void ConfigService::load_profile(const QString& profile_name) {
    const QString missing = tr_config("El perfil '%1' no existe.").arg(profile_name);
    if (is_unsafe_name(profile_name))
        throw ConfigError(missing);
    const QString path = _get_profile_path(profile_name);
    const QFileInfo info(path);
    if (!info.exists())
        throw ConfigError(missing);

    const QString read_error = tr_config("Error al leer el perfil '%1': ").arg(profile_name);
    // A pipe or a device would block the window when opened, or never end: only a regular file
    // is a document.
    if (!info.isFile())
        throw ConfigError(read_error + QStringLiteral("the document is not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(read_error + file.errorString());
    if (file.size() > MAX_DOCUMENT_BYTES)
        throw ConfigError(read_error + QStringLiteral("the document is larger than 64 MiB"));
    // Not readAll(): a document that is a link to a device would be read without end.
    const QByteArray bytes = file.read(file.size());
    if (file.error() != QFileDevice::NoError)
        throw ConfigError(read_error + file.errorString());

    Profile loaded;
    try {
        loaded = Profile::from_dict(json_parse(bytes));
    } catch (const VelmoraError& e) {
        throw ConfigError(read_error + e.message());
    }
    // Saves go back to the folder the profile came from. A folder copied and renamed by hand
    // still holds a document naming the original, whose folder would otherwise take every edit.
    if (loaded.name != profile_name) {
        logger().warning(QStringLiteral("The document of profile '%1' names it '%2'; it keeps the "
                                        "name of its folder, which its next save writes.")
                             .arg(profile_name, loaded.name));
        loaded.name = profile_name;
    }
    active_profile = std::move(loaded);
    print_stdout(tr_config("Perfil '%1' cargado.").arg(profile_name));
}

void ConfigService::save_active_profile() {
    if (!active_profile)
        throw ConfigError(tr_config("No hay ningún perfil activo para guardar."));
    const QString name = active_profile->name;
    const QString save_error = tr_config("Error al guardar el perfil '%1': ").arg(name);
    if (is_unsafe_name(name))
        throw ConfigError(save_error + QStringLiteral("invalid profile folder name"));

    const QString folder = profile_folder(name);
    if (!QDir().mkpath(folder))
        throw ConfigError(save_error + QStringLiteral("cannot create the folder %1").arg(folder));
    write_document(_get_profile_path(name));
}

void ConfigService::write_document(const QString& path) const {
    const QString save_error =
        tr_config("Error al guardar el perfil '%1': ").arg(active_profile->name);
    QByteArray document;
    try {
        document = json_dump(JsonValue(active_profile->to_dict()));
    } catch (const VelmoraError& e) {
        throw ConfigError(save_error + e.message());
    }

    // Written beside the old document, flushed and moved over it, so a failed write never
    // destroys the only copy.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ConfigError(save_error + file.errorString());
    if (file.write(document) != document.size() || !file.commit())
        throw ConfigError(save_error + file.errorString());
}

void ConfigService::activate_new_profile(Profile profile) {
    // A failed write leaves the previous profile active and takes away the folder it made; a
    // folder that was there before may hold the user's files, and stays.
    const QString folder = profile_folder(profile.name);
    const bool folder_was_there = QFileInfo(folder).exists() || QFileInfo(folder).isSymLink();
    std::optional<Profile> previous = std::move(active_profile);
    active_profile = std::move(profile);
    try {
        save_active_profile();
    } catch (...) {
        active_profile = std::move(previous);
        if (!folder_was_there)
            QDir().rmdir(folder);
        throw;
    }
}

void ConfigService::create_default_profile(const QString& profile_name) {
    _validate_profile_name(profile_name);
    if (QFileInfo::exists(_get_profile_path(profile_name)))
        return;
    Profile profile(profile_name);
    auto welcome = profile.buttons.find(0);
    if (welcome != profile.buttons.end()) {
        welcome->second.is_active = true;
        welcome->second.name = tr_config("Welcome Button");
    }
    activate_new_profile(std::move(profile));
    print_stdout(tr_config("Perfil por defecto '%1' creado.").arg(profile_name));
}

void ConfigService::create_profile(const QString& profile_name) {
    const QString name = profile_name.trimmed();
    _validate_profile_name(name);
    if (get_available_profiles().contains(name))
        throw ConfigError(tr_config("Ya existe un perfil con el nombre '%1'.").arg(name));
    activate_new_profile(Profile(name));
}

void ConfigService::rename_profile(const QString& old_name, const QString& new_name) {
    const QString name = new_name.trimmed();
    _validate_profile_name(name);
    if (old_name == default_profile_name())
        throw ConfigError(tr_config("No se puede renombrar el perfil por defecto."));
    if (name == old_name)
        return;
    const QString duplicate = tr_config("Ya existe un perfil con el nombre '%1'.").arg(name);
    if (get_available_profiles().contains(name))
        throw ConfigError(duplicate);
    const QString old_folder = profile_folder(old_name);
    if (is_unsafe_name(old_name) || !QFileInfo(old_folder).isDir())
        throw ConfigError(tr_config("El perfil '%1' no existe para ser renombrado.").arg(old_name));
    // A folder of the new name that is not a profile still belongs to someone: never move onto
    // it.
    const QString new_folder = profile_folder(name);
    if (QFileInfo::exists(new_folder))
        throw ConfigError(duplicate);

    load_profile(old_name);
    const Profile before = *active_profile;

    active_profile->name = name;
    for (auto& [id, button] : active_profile->buttons) {
        if (!button.has_icon() || button.icon->startsWith(QLatin1String(":/")))
            continue;
        button.icon = forward_slashes(new_folder + QStringLiteral("/icons/") +
                                      last_path_component(*button.icon));
    }

    // In steps that each leave one whole profile on disk, whenever the process ends: the new
    // document goes beside the old one (the folder still loads under its old name), the folder
    // moves (it loads under the new name, by its folder), and only then the old document goes.
    // A failure before the move puts everything back as it was.
    const QString new_document = old_folder + QLatin1Char('/') + name + QStringLiteral(".json");
    const bool document_was_there =
        QFileInfo(new_document).exists() || QFileInfo(new_document).isSymLink();
    try {
        write_document(new_document);
    } catch (const ConfigError&) {
        active_profile = before;
        throw;
    }
    flush_folder(old_folder);
    rename_step_done(RenameStep::NEW_DOCUMENT_WRITTEN);

    if (!QDir().rename(old_folder, new_folder)) {
        if (!document_was_there)
            QFile::remove(new_document);
        active_profile = before;
        throw ConfigError(tr_config("Error al guardar el perfil '%1': ").arg(name) +
                          QStringLiteral("cannot move %1 to %2").arg(old_folder, new_folder));
    }
    flush_folder(config_directory);
    rename_step_done(RenameStep::FOLDER_MOVED);

    // A leftover old document is harmless (the folder loads by its own name), so a failure to
    // remove it does not undo the rename.
    QFile old_document(new_folder + QLatin1Char('/') + old_name + QStringLiteral(".json"));
    if (old_document.exists() && !old_document.remove())
        logger().warning(QStringLiteral("Could not remove %1: %2")
                             .arg(old_document.fileName(), old_document.errorString()));
    flush_folder(new_folder);
    rename_step_done(RenameStep::OLD_DOCUMENT_REMOVED);
}

void ConfigService::delete_profile(const QString& profile_name) {
    if (profile_name == default_profile_name())
        throw ConfigError(tr_config("No se puede eliminar el perfil por defecto."));
    const QString folder = profile_folder(profile_name);
    if (is_unsafe_name(profile_name) || !QFileInfo(folder).isDir())
        throw ConfigError(
            tr_config("El perfil '%1' no existe para ser eliminado.").arg(profile_name));
    const QString removal_error =
        tr_config("Error al eliminar el directorio del perfil '%1': ").arg(profile_name);
    // A profile folder that is a link to a folder elsewhere is never emptied: removing it
    // recursively would delete what lies outside the configuration folder.
    if (QFileInfo(folder).isSymLink())
        throw ConfigError(removal_error + QStringLiteral("the folder is a symbolic link"));
    if (const std::optional<QString> failure =
            remove_profile_folder(folder, _get_profile_path(profile_name)))
        throw ConfigError(removal_error + *failure);
}

Button& ConfigService::get_button_config(int global_button_id) {
    if (!active_profile)
        throw ConfigError(
            tr_config("No hay perfil activo para obtener la configuración de un botón."));
    auto it = active_profile->buttons.find(global_button_id);
    if (it == active_profile->buttons.end())
        throw ConfigError(tr_config("No se encontró el botón con ID %1 en el perfil activo.")
                              .arg(global_button_id));
    return it->second;
}

void ConfigService::save_button_config(const Button& button) {
    if (!active_profile)
        throw ConfigError(
            tr_config("No hay perfil activo para guardar la configuración de un botón."));
    auto it = active_profile->buttons.find(button.global_id);
    const bool in_place = it != active_profile->buttons.end() && &it->second == &button;
    std::optional<Button> previous;
    if (it == active_profile->buttons.end()) {
        it = active_profile->buttons.emplace(button.global_id, button).first;
    } else if (!in_place) {
        previous = it->second;
        it->second = button;
    }
    try {
        save_active_profile();
    } catch (const ConfigError&) {
        // The document still holds the button as it was, and so does memory: an edit that could
        // not be written stays only with the caller (the editor keeps it as unsaved), so a
        // later save of anything else never writes it behind the user's back, after a Discard
        // too. A button changed in place is the caller's to put back.
        if (previous)
            it->second = *previous;
        else if (!in_place)
            active_profile->buttons.erase(it);
        throw;
    }
}

int ConfigService::get_active_space() const {
    return active_profile ? active_profile->active_space : 0;
}

void ConfigService::set_active_space(int space_index) {
    if (!active_profile)
        throw ConfigError(tr_config("No hay perfil activo para cambiar el espacio."));
    if (space_index < 0 || space_index >= 5)
        throw ConfigError(tr_config("Índice de espacio inválido: %1").arg(space_index));
    active_profile->active_space = space_index;
    save_active_profile();
}

QStringList ConfigService::get_space_names() const {
    if (!active_profile)
        return Profile::default_space_names();
    return active_profile->space_names;
}

void ConfigService::save_space_name(int space_index, const QString& new_name) {
    if (!active_profile)
        throw ConfigError(tr_config("No hay perfil activo para renombrar un espacio."));
    if (space_index < 0 || space_index >= 5)
        throw ConfigError(tr_config("Índice de espacio inválido: %1").arg(space_index));
    QStringList& names = active_profile->space_names;
    while (names.size() < 5)
        names.append(QStringLiteral("Space %1").arg(names.size() + 1));
    names[space_index] = new_name.trimmed();
    save_active_profile();
}

QString ConfigService::copy_icon_to_profile(int global_button_id, const QString& source_path) {
    if (!active_profile)
        throw ConfigError(tr_config("No hay perfil activo para guardar un icono."));
    const QFileInfo source(source_path);
    if (!source.exists())
        throw ConfigError(
            tr_config("El archivo de icono de origen no se encuentra: %1").arg(source_path));

    const QString copy_error = tr_config("Error al copiar el archivo de icono: ");
    // A pipe or a device would block the window when opened, or never end.
    if (!source.isFile())
        throw ConfigError(copy_error +
                          QStringLiteral("'%1' is not a regular file").arg(source_path));
    const QString folder = icons_folder();
    if (!QDir().mkpath(folder))
        throw ConfigError(copy_error + QStringLiteral("cannot create the folder %1").arg(folder));
    const QString destination = folder + QStringLiteral("/button_") +
                                QString::number(global_button_id) + icon_extension(source_path);

    const QFileInfo target(destination);
    if (target.exists() && target.canonicalFilePath() == source.canonicalFilePath())
        throw ConfigError(
            copy_error +
            QStringLiteral("'%1' and '%2' are the same file").arg(source_path, destination));

    // Copied next to the destination first, so a failed copy leaves the previous icon in place.
    const QString partial = destination + QStringLiteral(".part");
    QFile::remove(partial);
    QFile in(source_path);
    if (!in.copy(partial)) {
        QFile::remove(partial);
        throw ConfigError(copy_error + in.errorString());
    }
    // Keep the source's file times and permission bits (a read-only source gives a read-only
    // copy, so the times are set while the copy is still writable).
    QFile out(partial);
    out.setPermissions(source.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    if (out.open(QIODevice::ReadWrite)) {
        out.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
        out.setFileTime(source.lastRead(), QFileDevice::FileAccessTime);
        out.close();
    }
    out.setPermissions(source.permissions());
    QFile::remove(destination);
    if (!QFile::rename(partial, destination)) {
        const QString reason = out.errorString();
        QFile::remove(partial);
        throw ConfigError(copy_error + reason);
    }
    return forward_slashes(destination);
}

void ConfigService::remove_profile_icon(int global_button_id) {
    if (!active_profile)
        return;
    const Button& button = get_button_config(global_button_id);
    if (!button.has_icon() || button.icon->startsWith(QLatin1String(":/")))
        return;
    const QString path = *button.icon;
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return;
    // Only the profile's own icon copies are ever deleted; a path that points elsewhere (a
    // document edited by hand) leaves that file alone.
    const QString icons = QFileInfo(icons_folder()).canonicalFilePath();
    if (icons.isEmpty() || file.canonicalPath() != icons)
        return;
    QFile target(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (target.remove())
        print_stdout(tr_config("Archivo de icono eliminado: %1").arg(shown));
    else
        print_stdout(tr_config("Error al eliminar el archivo de icono %1: %2")
                         .arg(shown, target.errorString()));
}

/*
 * Turns environment variables into the folders the program writes under. resolve_user_folders
 * reads them through an EnvLookup and stores the outcome in a UserFolders; the path functions then
 * work from that struct alone, without reading the environment again. They only compute paths:
 * prepare_app_data_dir is the one that touches the disk to create or tighten a folder.
 */
#include "platform/user_folders.hpp"

#include <cstdlib>

#include "platform/private_folders.hpp"

namespace talvek {
namespace {

// A variable set to an empty string counts as unset, so the next fallback is tried instead of
// building a relative path from nothing.
std::optional<std::filesystem::path> non_empty(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    return std::filesystem::path(*value);
}

}  // namespace

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        // The value is copied too, since a later change to the environment may invalidate the
        // pointer.
        const char* value = std::getenv(std::string(name).c_str());  // NOLINT(concurrency-mt-unsafe)
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

UserFolders resolve_user_folders(const EnvLookup& env, const std::filesystem::path& temp_dir) {
    UserFolders folders;
    folders.temp_dir = temp_dir;
    const auto home = non_empty(env("HOME"));

    folders.user_profile = non_empty(env("USERPROFILE"));
    if (!folders.user_profile) folders.user_profile = home;

    // The first non-empty source wins. With only HOME=/home/ana set, this gives
    // /home/ana/.local/share; with XDG_DATA_HOME=/data as well, it gives /data.
    folders.local_app_data = non_empty(env("LOCALAPPDATA"));
    if (!folders.local_app_data) folders.local_app_data = non_empty(env("XDG_DATA_HOME"));
    if (!folders.local_app_data && home) folders.local_app_data = *home / ".local" / "share";
    return folders;
}

std::filesystem::path documents_base(const UserFolders& folders) {
    if (folders.user_profile) return *folders.user_profile / "Documents";
    if (folders.local_app_data) return *folders.local_app_data;
    return folders.temp_dir;
}

std::filesystem::path web_data_dir(const UserFolders& folders, std::string_view app_identifier) {
    // Falls back to the temporary directory, where app_data_dir answers nothing: the web storage
    // path always exists as a value, even when prepare_app_data_dir refuses.
    const std::filesystem::path base = folders.local_app_data ? *folders.local_app_data : folders.temp_dir;
    return base / std::string(app_identifier) / "webview";
}

std::optional<std::filesystem::path> app_data_dir(const UserFolders& folders, std::string_view app_identifier) {
    if (!folders.local_app_data) return std::nullopt;
    return *folders.local_app_data / std::string(app_identifier);
}

Result<std::filesystem::path> prepare_app_data_dir(const UserFolders& folders, std::string_view app_identifier) {
    const auto dir = app_data_dir(folders, app_identifier);
    if (!dir) {
        return make_error("donnees_absentes",
                          "Erreur au démarrage de l'application TALVEK : aucun dossier de données n'est disponible "
                          "(HOME, XDG_DATA_HOME et LOCALAPPDATA sont vides). Indiquez un dossier personnel accessible "
                          "en écriture, puis relancez l'application.");
    }
    // The registers, the web storage and the instance lock live here: no other user of the
    // machine may enter it, whatever mode an earlier version or a copy left it with.
    const auto made = make_private_tree(*dir);
    if (!made.ok()) {
        return make_error("donnees_inaccessibles",
                          "Erreur au démarrage de l'application TALVEK : le dossier de données « " + dir->string() +
                              " » ne peut pas être créé (" + made.error().message +
                              "). Vérifiez ce dossier, puis relancez l'application.");
    }
    return *dir;
}

std::filesystem::path system_temp_dir(const EnvLookup& env) {
    if (const auto tmpdir = non_empty(env("TMPDIR"))) {
        std::error_code ec;
        // A relative TMPDIR is passed over, as its meaning would change with the working
        // directory. The error_code overload answers false on failure instead of throwing.
        if (tmpdir->is_absolute() && std::filesystem::is_directory(*tmpdir, ec)) return *tmpdir;
    }
    return "/tmp";
}

}  // namespace talvek

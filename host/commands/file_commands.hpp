#pragma once

#include <functional>
#include <optional>
#include <string>

#include "commands/command_table.hpp"
#include "host_settings.hpp"
#include "platform/user_folders.hpp"

namespace talvek {

// Hands a file path or an address to the desktop's default application. Answers the system's
// error text when nothing could be started.
using Opener = std::function<std::optional<std::string>(const std::string& target)>;

struct FileCommandDeps {
    EnvLookup env;
    std::function<std::filesystem::path()> temp_dir;
    HostSettings settings;
    Opener open_path;
    Opener open_url;
};

// Where a file saved under `app_folder` and `file_name` goes: both names cleaned, the folder under
// the user's documents created with its missing parents ("Création dossier impossible : …").
Result<std::filesystem::path> saved_file_path(const FileCommandDeps& deps, const std::string& app_folder,
                                              const std::string& file_name);

// A path as the page receives it: JSON text, bytes that are not UTF-8 replaced rather than refused.
Json path_text(const std::filesystem::path& path);

// enregistrer_fichier_local: writes base64 content under the user's documents and answers the
// full path of the file.
Result<Json> save_local_file(const FileCommandDeps& deps, const std::string& app_folder, const std::string& file_name,
                             const std::string& content_base64, bool open_after);

// ouvrir_url_externe: opens an address only when it starts with one of the allowed prefixes.
Result<Json> open_external_url(const FileCommandDeps& deps, const std::string& url);

// The refusal answered for any other address.
inline constexpr const char* k_external_url_refusal =
    "Seule l'ouverture volontaire de WhatsApp ou des pages officielles de TALVEK est autorisée.";

void register_file_commands(CommandTable& table, const FileCommandDeps& deps);

}  // namespace talvek

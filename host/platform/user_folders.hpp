#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace talvek {

// Reads one environment variable; empty optional when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process environment.
EnvLookup process_environment();

// The folders the commands write under. USERPROFILE and LOCALAPPDATA keep their meaning on every
// platform; on Linux, where they are not set, they stand for the user's home and the XDG data
// home. Setting the variable itself always wins, which is how tests point them elsewhere.
struct UserFolders {
    std::optional<std::filesystem::path> user_profile;    // USERPROFILE, else $HOME
    std::optional<std::filesystem::path> local_app_data;  // LOCALAPPDATA, else $XDG_DATA_HOME or $HOME/.local/share
    std::filesystem::path temp_dir;
};

UserFolders resolve_user_folders(const EnvLookup& env, const std::filesystem::path& temp_dir);

// Where saved files go: the profile's "Documents", else the local application data folder
// itself, else the temporary directory.
std::filesystem::path documents_base(const UserFolders& folders);

// Where the window keeps its web storage (IndexedDB, local storage).
std::filesystem::path web_data_dir(const UserFolders& folders, std::string_view app_identifier);

// The application's own data folder under the local application data folder; empty when there is
// none. The registers live there, so it never falls back to a temporary folder lost at reboot.
std::optional<std::filesystem::path> app_data_dir(const UserFolders& folders, std::string_view app_identifier);

// Creates the application's data folder when missing, owner-only (0700), tightens it and the
// folders directly in it when they are wider, and answers it; refuses, with the sentence shown at
// start-up, when there is no such folder or it cannot be made so.
Result<std::filesystem::path> prepare_app_data_dir(const UserFolders& folders, std::string_view app_identifier);

// The system's temporary directory: TMPDIR when it names an existing folder, else /tmp. Unlike
// std::filesystem::temp_directory_path it never throws, so a stale TMPDIR cannot stop anything.
std::filesystem::path system_temp_dir(const EnvLookup& env);

}  // namespace talvek

#include "platform/user_folders.hpp"

#include <cstdlib>

namespace talvek {
namespace {

std::optional<std::filesystem::path> non_empty(const std::optional<std::string>& value) {
    if (!value || value->empty()) return std::nullopt;
    return std::filesystem::path(*value);
}

}  // namespace

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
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
    const std::filesystem::path base = folders.local_app_data ? *folders.local_app_data : folders.temp_dir;
    return base / std::string(app_identifier) / "webview";
}

}  // namespace talvek

#include "platform/private_folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace talvek {
namespace {

constexpr mode_t k_owner_only = S_IRWXU;

Error folder_error(const std::string& reason) {
    return make_error("dossier_prive", reason);
}

std::string system_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

Result<std::filesystem::path> make_private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return folder_error(ec.message());
    // Created owner-only from the start, so there is no moment when another user could open it.
    if (::mkdir(folder.c_str(), k_owner_only) != 0 && errno != EEXIST) return folder_error(system_text(errno));

    // The folder as it is now, whoever made it; a link is followed, so a folder the user moved
    // elsewhere keeps working, but its target must be theirs.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return folder_error(system_text(errno));
    if (!S_ISDIR(info.st_mode)) return folder_error(system_text(ENOTDIR));
    if (info.st_uid != ::geteuid()) return folder_error(system_text(EPERM));
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(folder.c_str(), k_owner_only) != 0) {
        return folder_error(system_text(errno));
    }
    return folder;
}

Result<std::filesystem::path> make_private_tree(const std::filesystem::path& root) {
    auto made = make_private_folder(root);
    if (!made.ok()) return made;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        std::error_code kind;
        if (!entry.is_directory(kind)) continue;
        if (auto inner = make_private_folder(entry.path()); !inner.ok()) {
            return folder_error(entry.path().filename().string() + " : " + inner.error().message);
        }
    }
    if (ec) return folder_error(ec.message());
    return made;
}

}  // namespace talvek

#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "result.hpp"

namespace talvek {

// Makes `folder` a folder only its owner can enter (mode 0700): created so when missing (its
// missing parents get the usual mode: they are not the application's), tightened when it exists
// with wider permissions. Refuses a folder that is not a directory or that belongs to another
// user, which could read or swap what the application puts there. Only for folders the
// application owns: never the user's home, Documents or data folder themselves. A refusal carries
// the system's reason.
Result<std::filesystem::path> make_private_folder(const std::filesystem::path& folder);

// make_private_folder for `root`, then for every folder directly under it that exists already:
// the application's folder of its own under the user's data folder holds one folder per purpose.
Result<std::filesystem::path> make_private_tree(const std::filesystem::path& root);

}  // namespace talvek

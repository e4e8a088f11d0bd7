#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace talvek {

// Puts `bytes` in place of `target` through a temporary neighbour flushed to disk and renamed over
// it, so a failed write or a power cut never leaves a truncated file in place of a good one. A
// target marked read-only is refused. Answers the system's error text on failure.
std::optional<std::string> replace_file(const std::filesystem::path& target, const std::string& bytes);

}  // namespace talvek

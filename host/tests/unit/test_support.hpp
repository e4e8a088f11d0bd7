/*
 * Helpers shared by the tests: a self-deleting folder, a made-up environment and a whole-file
 * reader.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "platform/user_folders.hpp"

namespace talvek::testing {

// A fresh folder under the system's temporary directory, removed at the end of the test.
class TempDir {
public:
    // Two random numbers in the name make it very unlikely that tests running in parallel share a
    // folder.
    TempDir() {
        std::random_device seed;
        path_ =
            std::filesystem::temp_directory_path() / ("talvek-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    // Owner rights are restored first because a test may have removed them, which would block the
    // deletion. Errors are ignored since a destructor must not throw.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same folder a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An environment made of exactly the given variables.
inline EnvLookup fake_environment(std::map<std::string, std::string> variables) {
    // The lambda owns the map, so the lookup stays valid after the caller's variables are gone.
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto it = variables.find(std::string(name));
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

// Reads bytes unchanged; a file that cannot be opened gives an empty string.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace talvek::testing

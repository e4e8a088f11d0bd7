#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owned_fd.hpp"

namespace talvek {

// A file being written beside its target under a temporary name nobody can foresee, put in place
// of the target only when complete: flushed to disk, then renamed over it. Until then the target
// stays as it was; a file abandoned, failed or destroyed unfinished leaves no temporary behind.
// Every failure answers the system's error text.
class PartialFile {
public:
    explicit PartialFile(std::filesystem::path target);
    ~PartialFile();
    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&& other) noexcept;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Creates the temporary file; a target the user marked read-only is refused first.
    std::optional<std::string> open();
    // Appends bytes at the end of what was written so far.
    std::optional<std::string> append(std::string_view bytes);
    // Flushes, closes and renames over the target. On failure the temporary file is removed.
    std::optional<std::string> commit();
    // Closes and removes the temporary file; the target is untouched.
    void abandon();

    [[nodiscard]] const std::filesystem::path& target() const { return target_; }
    [[nodiscard]] const std::filesystem::path& partial() const { return partial_; }
    [[nodiscard]] std::uint64_t size() const { return size_; }

private:
    std::filesystem::path target_;
    std::filesystem::path partial_;
    OwnedFd fd_;
    std::uint64_t size_{0};
};

}  // namespace talvek

#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace talvek::lan {

// Writes of the state file, kept off the state's lock: the content is serialised under the lock
// (`stage`) and written after it (`keep`), flushed to disk with its folder entry. Each staged
// content is a whole state, so one write keeps every content staged before it, and requests that
// wait for the disk at the same time share a write.
class StateFileWriter {
public:
    // Under the state's lock: the content to write next. Answers its number.
    std::uint64_t stage(std::filesystem::path path, std::string bytes);
    // The number of the latest content staged (0: none yet).
    [[nodiscard]] std::uint64_t staged() const;
    // Outside the lock: true once the content numbered `ticket`, or a later one, is on disk.
    bool keep(std::uint64_t ticket);

private:
    mutable std::mutex slot_mutex_;  // guards the fields below
    std::uint64_t staged_{0};
    std::uint64_t kept_{0};
    std::filesystem::path path_;
    std::string bytes_;
    std::mutex write_mutex_;  // one write at a time, in order
};

}  // namespace talvek::lan

#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace talvek::lan {

// What the LAN handlers take from the world, passed in so tests can control it.
struct LanEnv {
    // Milliseconds since 1970 (0 before).
    std::function<std::uint64_t()> now_ms;
    // A new session token.
    std::function<std::string()> new_token;
    // The local application data folder (LOCALAPPDATA); none: no state file.
    std::function<std::optional<std::filesystem::path>()> app_data_dir;
};

// The system clock, the operating system's random source and the user's data folder.
LanEnv system_lan_env();

// 64 lower-case hexadecimal characters from the operating system's random source.
std::string random_session_token();

// ISO 8601 in UTC with milliseconds: "2026-12-13T16:40:05.123Z".
std::string iso_stamp(std::uint64_t ms);

}  // namespace talvek::lan

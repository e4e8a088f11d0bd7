#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lan/lan_env.hpp"
#include "lan/lan_state.hpp"

namespace talvek::lan {

// <data folder>/TALVEK/<cleaned package identifier>/wifi_state.json; none without a data folder.
std::optional<std::filesystem::path> state_file_path(const LanState& state, const LanEnv& env);

// Sessions, applied operations, revision, and the changes not yet pulled by the main device.
// Written to a private temporary neighbour (owner-only) and renamed over the old file, so the
// file is never seen half-written. Failures are silent: the server goes on with its memory.
void save_state_file(const LanState& state, const LanEnv& env);

// Takes back the sessions still valid, the applied operations, a higher revision and, when
// none are pending in memory, the pending changes (replayed onto the tables). An unreadable
// file changes nothing.
void load_state_file(LanState& state, const LanEnv& env);

}  // namespace talvek::lan

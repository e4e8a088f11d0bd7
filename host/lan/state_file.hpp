#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lan/http_response.hpp"
#include "lan/lan_env.hpp"
#include "lan/lan_state.hpp"

namespace talvek::lan {

// <data folder>/TALVEK/<cleaned package identifier>/wifi_state.json; none without a data folder.
std::optional<std::filesystem::path> state_file_path(const LanState& state, const LanEnv& env);

// Sessions, applied operations, revision, the changes not yet pulled by the main device and the
// secret of decoy salts, serialised for the writer. Answers the number to keep, 0 without a state
// file. The file is written to a private temporary neighbour (owner-only), flushed and renamed
// over the old one, in a folder only the owner may enter.
std::uint64_t stage_state_file(LanState& state, const LanEnv& env);

// What a handler's answer asks of the disk (`Response::keep_state`), done after the lock was
// released. A change answered only once kept gets the refusal below when the write fails, and
// the device keeps it and sends it again; other answers go out as they are.
Response keep_state_file(StateFileWriter& writer, Response response);

inline constexpr std::string_view k_not_kept =
    "L'appareil maître n'a pas pu enregistrer la modification sur son disque : elle reste en attente sur votre "
    "appareil et sera renvoyée.";

// Takes back the sessions still valid, the applied operations, a higher revision, the secret of
// decoy salts and, when none are pending in memory, the pending changes (replayed onto the
// tables). An unreadable file changes nothing. A state without a decoy secret gets one here;
// answers true when the file must be written again to keep it.
bool load_state_file(LanState& state, const LanEnv& env);

}  // namespace talvek::lan

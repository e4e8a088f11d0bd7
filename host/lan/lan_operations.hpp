#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lan/lan_env.hpp"
#include "lan/lan_state.hpp"

namespace talvek::lan {

using Json = nlohmann::json;

// Serialises a parsed snapshot's tables for the snapshot cache; meant to run before the
// state's lock is taken, on a snapshot no one else sees yet.
SnapshotCache prepare_snapshot_cache(const Json& snapshot);

// Takes what the main device published. Fields of another type than expected are ignored;
// pending changes are replayed onto the new tables; the revision goes up by one. The values
// replaced are swapped into `snapshot` and `prepared`, so the caller frees them (tens of
// megabytes of small objects) after releasing the lock.
void apply_snapshot(LanState& state, Json&& snapshot, SnapshotCache* prepared = nullptr);

// Hands the main device the pending changes (oldest first), the accounts and invitations the
// server changed, and the active sessions.
Json pull_mutations(LanState& state, const LanEnv& env);

// Ends the sessions holding that token and records it.
void revoke_session(LanState& state, const LanEnv& env, std::string_view token);

// "http://" + ip + ":" + port, the address collaborators open.
std::string base_url(std::string_view ip, std::uint16_t port);

// {actif, ip, port, url_base, sessions, revision}
Json server_status(const LanState& state, bool running, std::uint64_t now);

}  // namespace talvek::lan

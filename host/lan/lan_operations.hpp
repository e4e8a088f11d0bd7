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

// Takes a publication of what changed since the previous one: `changements` (store → whole
// records, replacing the one with the same `id` or appended), `suppressions` (store → ids),
// `tombstones` added, and `structure`, `comptes`, `invitations`, `champs_modules` taken as a
// snapshot takes them. Pending changes of the records it touched are replayed on top; the
// revision goes up by one. Refuses (French text, nothing changed) anything but an object, and
// any publication before a whole snapshot was taken in this run.
std::optional<std::string> apply_changes(LanState& state, Json&& changes);

// Hands the main device the pending changes (oldest first), the accounts and invitations the
// server changed, and the active sessions. `keep` receives the state file's content to write
// once the lock is released (0: none).
Json pull_mutations(LanState& state, const LanEnv& env, std::uint64_t* keep = nullptr);

// Ends the sessions holding that token. Answers the state file's content to write once the lock
// is released.
std::uint64_t revoke_session(LanState& state, const LanEnv& env, std::string_view token);

// "http://" + ip + ":" + port, the address collaborators open.
std::string base_url(std::string_view ip, std::uint16_t port);

// {actif, ip, port, url_base, sessions, revision}
Json server_status(const LanState& state, bool running, std::uint64_t now);

}  // namespace talvek::lan

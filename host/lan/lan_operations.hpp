#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lan/lan_env.hpp"
#include "lan/lan_state.hpp"

namespace talvek::lan {

using Json = nlohmann::json;

// A published snapshot's tables in the server's form, with their snapshot cache.
struct PreparedTables {
    std::optional<ModuleTables> tables;  // nothing when the snapshot has no tables object
    SnapshotCache cache;
};

// Takes the tables out of a parsed snapshot and serialises them for the snapshot cache; meant
// to run before the state's lock is taken, on a snapshot no one else sees yet.
PreparedTables prepare_snapshot_tables(Json& snapshot);

// Parses a published snapshot's text, its records going straight into `prepared` as they are
// read: a register of tens of thousands of records is never held as JSON values (four times
// its text), and the answer holds the rest of the snapshot. Throws nlohmann::json::parse_error
// on text that is not JSON when `allow_exceptions`, else answers a discarded value.
Json parse_snapshot(std::string_view text, PreparedTables& prepared, bool allow_exceptions = true);

// Takes what the main device published, with its tables prepared or still in `snapshot`.
// Fields of another type than expected are ignored; pending changes are replayed onto the new
// tables; the revision goes up by one. The values replaced are swapped into `snapshot` and
// `prepared`, so the caller frees them (tens of megabytes) after releasing the lock.
void apply_snapshot(LanState& state, Json&& snapshot, PreparedTables* prepared = nullptr);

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

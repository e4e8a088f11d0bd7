#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "lan/lan_state.hpp"

namespace talvek::lan {

using Json = nlohmann::json;

// Changes to the LAN state's copy of the module tables and its deletion list, each written in
// the change log as well (the published tables keep their own snapshot cache informed).

// Index of the first record of `table` whose `id` is `id` (a record without one counts as "").
// Looked up in the record positions, which index the table on first use.
std::optional<std::size_t> find_record(LanState& state, std::string_view table, std::string_view id);

// That record itself, or nullptr; valid until the next change to the tables.
const StoredRecord* stored_record_of(LanState& state, std::string_view table, std::string_view id);

// Replaces the first record with the same `id`, or appends it. False when `table` exists and
// is not an array (nothing changes then).
bool put_record(LanState& state, const std::string& table, Json record);

// Removes every record of `table` with that `id`, when the table is an array.
void remove_records(LanState& state, const std::string& table, std::string_view id);

// Removes every tombstone of (`table`, `id`).
void remove_tombstones(LanState& state, std::string_view table, std::string_view id);
void add_tombstone(LanState& state, Json tombstone);

// Applies the pending mutations to `tables`, oldest first, so that a snapshot published before
// the main device pulled them still shows them.
void replay_pending(LanState& state);

// (table, id) of records.
using RecordKeys = std::set<std::pair<std::string, std::string>>;

// The same for the pending mutations of these records only: after a publication of changes
// touched them, the collaborators' changes not yet pulled stay on top, as after a whole snapshot.
void replay_pending_of(LanState& state, const RecordKeys& records);

}  // namespace talvek::lan

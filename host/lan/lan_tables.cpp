/*
 * Applies record and tombstone changes to the published tables and notes them in the change log,
 * so that devices asking only for what moved learn of them. Entries are filed under revision + 1:
 * the caller raises the revision after the change, not before. No lock is taken here; the caller
 * holds the state's mutex. Replaying pending mutations goes through the same put and remove
 * functions, so replayed changes are logged too.
 */
#include "lan/lan_tables.hpp"

#include "lan/http_response.hpp"
#include "lan/json_fields.hpp"

namespace talvek::lan {

std::optional<std::size_t> find_record(LanState& state, std::string_view table, std::string_view id) {
    return state.published.find_record(table, id);
}

const StoredRecord* stored_record_of(LanState& state, std::string_view table, std::string_view id) {
    return state.published.stored_record_of(table, id);
}

bool put_record(LanState& state, const std::string& table, Json record) {
    if (!state.published.open_table(table)) return false;
    StoredRecord stored = stored_record(std::move(record));
    // Logged first, because the next line moves the id and text away.
    state.change_log.record_put(state.revision + 1, table, stored.id, stored.text);
    state.published.put_record(table, std::move(stored));
    return true;
}

void remove_records(LanState& state, const std::string& table, std::string_view id) {
    // A removal that matched no record leaves no entry in the log.
    if (state.published.remove_records(table, id)) state.change_log.record_removed(state.revision + 1, table, id);
}

void remove_tombstones(LanState& state, std::string_view table, std::string_view id) {
    if (state.published.remove_tombstones(table, id)) state.change_log.tombstones_changed(state.revision + 1);
}

void add_tombstone(LanState& state, Json tombstone) {
    state.published.add_tombstone(std::move(tombstone));
    state.change_log.tombstones_changed(state.revision + 1);
}

namespace {

template <typename Keep>
void replay_pending_where(LanState& state, Keep keep) {
    for (const Json& mutation : state.pending_mutations) {
        const std::string type = text_field(mutation, "type");
        const std::string table = text_field(mutation, "table");
        if ((type != "upsert" && type != "delete") || table.empty()) continue;
        const auto record = mutation.find("record");
        // An upsert carries its id inside the record, a delete on the mutation itself. An upsert
        // without a record counts as id "" here and puts nothing below.
        const std::string id = type == "upsert" ? (record != mutation.end() ? text_field(*record, "id") : std::string())
                                                : text_field(mutation, "id");
        if (!keep(table, id)) continue;
        if (!state.published.add_table(table)) continue;
        if (type == "upsert") {
            // The record is copied: the mutation stays pending until the main device pulls it.
            if (record != mutation.end()) put_record(state, table, *record);
        } else {
            remove_records(state, table, id);
        }
    }
}

}  // namespace

void replay_pending(LanState& state) {
    replay_pending_where(state, [](const std::string&, const std::string&) { return true; });
}

void replay_pending_of(LanState& state, const RecordKeys& records) {
    // With no keys nothing could match, so the walk over the pending mutations is spared.
    if (records.empty()) return;
    replay_pending_where(state, [&records](const std::string& table, const std::string& id) {
        return records.contains(std::make_pair(table, id));
    });
}

}  // namespace talvek::lan

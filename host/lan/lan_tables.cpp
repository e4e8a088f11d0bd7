#include "lan/lan_tables.hpp"

#include "lan/http_response.hpp"
#include "lan/json_fields.hpp"

namespace talvek::lan {

std::optional<std::size_t> find_record(LanState& state, std::string_view table, std::string_view id) {
    const auto it = state.tables.find(table);
    if (it == state.tables.end() || it->second.not_array) return std::nullopt;
    return state.record_positions.find(table, it->second.records, id);
}

const StoredRecord* stored_record_of(LanState& state, std::string_view table, std::string_view id) {
    const auto index = find_record(state, table, id);
    if (!index) return nullptr;
    return &state.tables.find(table)->second.records[*index];
}

bool put_record(LanState& state, const std::string& table, Json record) {
    const auto [it, added] = state.tables.try_emplace(table);
    if (added) state.snapshot_cache.record_appended(table);            // a new key in the tables object
    if (it->second.not_array == "null") it->second.not_array.reset();  // a table published empty-handed
    if (it->second.not_array) return false;
    StoredRecord stored = stored_record(std::move(record));
    state.change_log.record_put(state.revision + 1, table, stored.id, stored.text);
    if (const auto index = find_record(state, table, stored.id)) {
        it->second.records[*index] = std::move(stored);
        state.snapshot_cache.record_changed(table, *index);
    } else {
        const std::string id = stored.id;
        it->second.records.push_back(std::move(stored));
        state.snapshot_cache.record_appended(table);
        state.record_positions.appended(table, id);
    }
    return true;
}

void remove_records(LanState& state, const std::string& table, std::string_view id) {
    const auto it = state.tables.find(table);
    if (it == state.tables.end() || it->second.not_array) return;
    auto& records = it->second.records;
    bool removed = false;
    while (const auto index = state.record_positions.find(table, records, id)) {
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*index));
        state.snapshot_cache.record_removed(table, *index);
        state.record_positions.erased(table, id, *index);
        removed = true;
    }
    if (removed) state.change_log.record_removed(state.revision + 1, table, id);
}

void remove_tombstones(LanState& state, std::string_view table, std::string_view id) {
    if (!state.tombstones.is_array()) return;
    Json& list = state.tombstones;
    bool removed = false;
    for (std::size_t i = list.size(); i-- > 0;) {
        if (text_field(list[i], "table") == table && text_field(list[i], "id") == id) {
            list.erase(i);
            removed = true;
        }
    }
    if (removed) {
        state.snapshot_cache.tombstones_changed();
        state.change_log.tombstones_changed(state.revision + 1);
    }
}

void add_tombstone(LanState& state, Json tombstone) {
    if (!state.tombstones.is_array()) state.tombstones = Json::array();
    state.tombstones.push_back(std::move(tombstone));
    state.snapshot_cache.tombstones_changed();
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
        const std::string id = type == "upsert" ? (record != mutation.end() ? text_field(*record, "id") : std::string())
                                                : text_field(mutation, "id");
        if (!keep(table, id)) continue;
        const auto [it, added] = state.tables.try_emplace(table);
        if (added) state.snapshot_cache.record_appended(table);  // a new key in the tables object
        if (it->second.not_array) continue;
        if (type == "upsert") {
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
    if (records.empty()) return;
    replay_pending_where(state, [&records](const std::string& table, const std::string& id) {
        return records.contains(std::make_pair(table, id));
    });
}

}  // namespace talvek::lan

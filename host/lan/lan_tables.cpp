#include "lan/lan_tables.hpp"

#include "lan/http_response.hpp"
#include "lan/json_fields.hpp"

namespace talvek::lan {

std::optional<std::size_t> find_record(LanState& state, std::string_view table, std::string_view id) {
    const auto it = state.tables.find(table);
    if (it == state.tables.end()) return std::nullopt;
    return state.record_positions.find(table, *it, id);
}

bool put_record(LanState& state, const std::string& table, Json record) {
    Json& records = state.tables[table];
    if (records.is_null()) records = Json::array();
    if (!records.is_array()) return false;
    const std::string id = text_field(record, "id");
    state.change_log.record_put(state.revision + 1, table, id, std::make_shared<const std::string>(dump_json(record)));
    if (const auto index = find_record(state, table, id)) {
        records[*index] = std::move(record);
        state.snapshot_cache.record_changed(table, *index);
    } else {
        records.push_back(std::move(record));
        state.snapshot_cache.record_appended(table);
        state.record_positions.appended(table, id);
    }
    return true;
}

void remove_records(LanState& state, const std::string& table, std::string_view id) {
    const auto it = state.tables.find(table);
    if (it == state.tables.end() || !it->is_array()) return;
    Json& records = *it;
    bool removed = false;
    while (const auto index = state.record_positions.find(table, records, id)) {
        records.erase(*index);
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
        if (!state.tables.contains(table)) {
            state.tables[table] = Json::array();
            state.snapshot_cache.record_appended(table);  // a new key in the tables object
        }
        if (!state.tables[table].is_array()) continue;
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

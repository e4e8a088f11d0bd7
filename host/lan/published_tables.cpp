/*
 * Applies changes to the published tables and keeps two derived structures in step with them: the
 * positions used for look-ups and the cache of serialised text. A look-up goes through find_record
 * to the positions, which index the table if needed. A change edits the array first, then reports
 * the same index to the cache and, when records move, to the positions. Replacing whole tables
 * drops the positions instead.
 */
#include "lan/published_tables.hpp"

#include <utility>

#include "lan/json_fields.hpp"

namespace talvek::lan {

bool PublishedTables::is_unreadable(std::string_view table) const {
    const auto it = tables_.find(table);
    return it != tables_.end() && it->second.not_array;
}

// Not const, because the look-up may build the table's index.
std::optional<std::size_t> PublishedTables::find_record(std::string_view table, std::string_view id) {
    const auto it = tables_.find(table);
    if (it == tables_.end() || it->second.not_array) return std::nullopt;
    return positions_.find(table, it->second.records, id);
}

const StoredRecord* PublishedTables::stored_record_of(std::string_view table, std::string_view id) {
    const auto index = find_record(table, id);
    if (!index) return nullptr;
    // The table is known to exist here, since find_record returned an index for it.
    return &tables_.find(table)->second.records[*index];
}

bool PublishedTables::add_table(const std::string& table) {
    const auto [it, added] = tables_.try_emplace(table);
    if (added) cache_.record_appended(table);  // a new key in the tables object
    return !it->second.not_array;
}

bool PublishedTables::open_table(const std::string& table) {
    add_table(table);
    auto& not_array = tables_.find(table)->second.not_array;
    // The comparison is with the compact text kept for a non-array; a table that already holds
    // records has no such text and passes through unchanged.
    if (not_array == "null") not_array.reset();  // a table published empty-handed
    return !not_array;
}

void PublishedTables::put_record(const std::string& table, StoredRecord stored) {
    auto& records = tables_[table].records;
    if (const auto index = find_record(table, stored.id)) {
        // The new record has the same id and place as the old one, so the positions stay true and
        // only the cache is told.
        records[*index] = std::move(stored);
        cache_.record_changed(table, *index);
    } else {
        // The id is copied first because the move below empties the record, and the positions
        // still need it.
        const std::string id = stored.id;
        records.push_back(std::move(stored));
        cache_.record_appended(table);
        positions_.appended(table, id);
    }
}

bool PublishedTables::remove_records(const std::string& table, std::string_view id) {
    const auto it = tables_.find(table);
    if (it == tables_.end() || it->second.not_array) return false;
    auto& records = it->second.records;
    bool removed = false;
    // Each pass removes the first match and looks again, so duplicates go one by one with indexes
    // that are right at that moment.
    while (const auto index = positions_.find(table, records, id)) {
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(*index));
        cache_.record_removed(table, *index);
        positions_.erased(table, id, *index);
        removed = true;
    }
    return removed;
}

bool PublishedTables::remove_tombstones(std::string_view table, std::string_view id) {
    if (!tombstones_.is_array()) return false;
    bool removed = false;
    // Walking from the end means an erasure shifts only entries already examined: erasing 2 moves
    // 3 to 2, and the next one read is 1.
    for (std::size_t i = tombstones_.size(); i-- > 0;) {
        if (text_field(tombstones_[i], "table") == table && text_field(tombstones_[i], "id") == id) {
            tombstones_.erase(i);
            removed = true;
        }
    }
    if (removed) cache_.tombstones_changed();
    return removed;
}

void PublishedTables::add_tombstone(nlohmann::json tombstone) {
    if (!tombstones_.is_array()) tombstones_ = nlohmann::json::array();
    tombstones_.push_back(std::move(tombstone));
    cache_.tombstones_changed();
}

void PublishedTables::swap_structure(nlohmann::json& structure) {
    std::swap(structure_, structure);
    cache_.structure_changed();
}

void PublishedTables::swap_tombstones(nlohmann::json& tombstones) {
    std::swap(tombstones_, tombstones);
    cache_.tombstones_changed();
}

void PublishedTables::swap_tables(ModuleTables& tables, SnapshotCache& prepared) {
    std::swap(tables_, tables);
    // The old positions must go even when the new tables have the same lengths, because a length
    // check alone would accept them.
    positions_.forget_all();
    std::swap(cache_, prepared);
    // A prepared cache knows the tables only.
    cache_.structure_changed();
    cache_.tombstones_changed();
}

void PublishedTables::replace_tables(ModuleTables tables) {
    tables_ = std::move(tables);
    positions_.forget_all();
    // Nothing is serialised here; the first request for the text afterwards pays for it.
    cache_.reset();
}

}  // namespace talvek::lan

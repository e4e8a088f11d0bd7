/*
 * Keeps, per table, a map from id to the position of the first record holding it. The first find
 * walks the array once; later ones use the map as long as the recorded size equals the array's.
 * The appended and erased notices adjust the map after each change, and where that cannot be done
 * exactly the table is forgotten for the next find to rebuild.
 */
#include "lan/record_positions.hpp"

namespace talvek::lan {

RecordPositions::Table& RecordPositions::indexed(std::string_view table, const std::vector<StoredRecord>& records) {
    auto it = tables_.find(table);
    // Equal length is the only test, so a same-length change of ids must be followed by
    // forget_all.
    if (it != tables_.end() && it->second.size == records.size()) return it->second;
    if (it == tables_.end()) it = tables_.emplace(std::string(table), Table{}).first;
    Table& index = it->second;
    index.first.clear();
    index.first.reserve(records.size());
    index.duplicates = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // try_emplace leaves an existing entry alone, which is what keeps the first position for a
        // repeated id.
        if (!index.first.try_emplace(records[i].id, i).second) index.duplicates = true;
    }
    index.size = records.size();
    return index;
}

std::optional<std::size_t> RecordPositions::find(std::string_view table, const std::vector<StoredRecord>& records,
                                                 std::string_view id) {
    const Table& index = indexed(table, records);
    const auto it = index.first.find(id);
    if (it == index.first.end()) return std::nullopt;
    return it->second;
}

void RecordPositions::appended(std::string_view table, std::string_view id) {
    const auto it = tables_.find(table);
    if (it == tables_.end()) return;
    Table& index = it->second;
    // Before the increment, size is the new record's position: with 3 records indexed, it lands at
    // 3.
    if (!index.first.try_emplace(std::string(id), index.size).second) index.duplicates = true;
    index.size += 1;
}

void RecordPositions::erased(std::string_view table, std::string_view id, std::size_t position) {
    const auto it = tables_.find(table);
    if (it == tables_.end()) return;
    Table& index = it->second;
    const auto own = index.first.find(id);
    if (index.duplicates || own == index.first.end() || own->second != position) {
        tables_.erase(it);
        return;
    }
    index.first.erase(own);
    // Erasing position 2 of 5 turns positions 3 and 4 into 2 and 3. This visits the whole map, but
    // hashes no id again.
    for (auto& [key, at] : index.first) {
        if (at > position) at -= 1;
    }
    index.size -= 1;
}

void RecordPositions::forget_all() {
    tables_.clear();
}

}  // namespace talvek::lan

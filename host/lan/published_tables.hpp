#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lan/module_tables.hpp"
#include "lan/record_positions.hpp"
#include "lan/snapshot_cache.hpp"

namespace talvek::lan {

// The parts of the snapshot answer the main device publishes and collaborators change: the
// structure, the module tables and the deletion list, with the serialised pieces of the answer
// and the record positions kept beside them. Only the operations below change them, and each
// tells the cache and the positions what moved, so that neither can fall behind the tables.
class PublishedTables {
public:
    [[nodiscard]] const nlohmann::json& structure() const { return structure_; }
    [[nodiscard]] const ModuleTables& tables() const { return tables_; }
    [[nodiscard]] const nlohmann::json& tombstones() const { return tombstones_; }

    // Whether `table` exists and was published as something other than an array.
    [[nodiscard]] bool is_unreadable(std::string_view table) const;

    // Index of the first record of `table` whose `id` is `id` (a record without one counts as "").
    // Looked up in the record positions, which index the table on first use.
    std::optional<std::size_t> find_record(std::string_view table, std::string_view id);
    // That record itself, or nullptr; valid until the next change to the tables.
    const StoredRecord* stored_record_of(std::string_view table, std::string_view id);

    // Creates `table` when absent. True when it holds records (it is not kept as something
    // other than an array).
    bool add_table(const std::string& table);
    // The same, and a table published empty-handed (`null`) becomes an empty array first.
    bool open_table(const std::string& table);
    // Replaces the first record of `table` with the same `id`, or appends it; `table` must
    // have been opened.
    void put_record(const std::string& table, StoredRecord stored);
    // Removes every record of `table` with that `id`; true when one was.
    bool remove_records(const std::string& table, std::string_view id);

    // Removes every tombstone of (`table`, `id`); true when one was.
    bool remove_tombstones(std::string_view table, std::string_view id);
    void add_tombstone(nlohmann::json tombstone);

    // Each swaps the value given with the one held (the old one leaves in the argument, to be
    // released outside the state's lock).
    void swap_structure(nlohmann::json& structure);
    void swap_tombstones(nlohmann::json& tombstones);
    // Tables whole, with the cache prepared for them (SnapshotCache::prepare).
    void swap_tables(ModuleTables& tables, SnapshotCache& prepared);

    // Tables whole, with a cache that serialises them when first asked.
    void replace_tables(ModuleTables tables);

    // The serialised pieces of the snapshot answer.
    const std::vector<SharedText>& tables_text() { return cache_.tables(tables_); }
    const SharedText& tombstones_text() { return cache_.tombstones(tombstones_); }
    const SharedText& structure_text() { return cache_.structure(structure_); }

private:
    nlohmann::json structure_ = nlohmann::json::object();
    ModuleTables tables_;
    nlohmann::json tombstones_ = nlohmann::json::array();
    RecordPositions positions_;
    SnapshotCache cache_;
};

}  // namespace talvek::lan

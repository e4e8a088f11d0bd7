#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lan/module_tables.hpp"

namespace talvek::lan {

// The snapshot answer is sent to every device every few seconds and its tables run to tens of
// megabytes, while a change touches one record. So the serialised tables are kept as runs of
// records ("chunks") and a change only re-joins the run it touched. Concatenated, the pieces
// are exactly the compact dump of the JSON the tables stand for.
//
// Whoever changes `tables`, `tombstones` or `structure` tells the cache what moved; a change it
// is not told about must be announced with `reset()`.
class SnapshotCache {
public:
    // Everything may have changed.
    void reset();
    // The record at `index` of `table` was replaced in place.
    void record_changed(std::string_view table, std::size_t index);
    // A record was appended at the end of `table` (created when absent).
    void record_appended(std::string_view table);
    // The record at `index` of `table` was removed.
    void record_removed(std::string_view table, std::size_t index);
    void tombstones_changed();
    void structure_changed();

    // Joins every chunk of `tables` ahead of time, so that this work can run outside the
    // state's lock on data that is not yet shared.
    void prepare(const ModuleTables& tables);

    // The compact dump of `tables`, as pieces.
    const std::vector<SharedText>& tables(const ModuleTables& tables);
    const SharedText& tombstones(const nlohmann::json& tombstones);
    const SharedText& structure(const nlohmann::json& structure);

private:
    struct Chunk {
        std::size_t count{0};
        SharedText text;  // empty when it must be serialised again
    };
    struct TableChunks {
        std::vector<Chunk> chunks;
        bool valid{false};  // false: cut the table into chunks again
    };

    // The chunk holding record `index`, or nullptr.
    Chunk* chunk_of(TableChunks& table, std::size_t index, std::size_t* position = nullptr);
    void refresh_table(TableChunks& chunks, const std::vector<StoredRecord>& records);

    std::map<std::string, TableChunks, std::less<>> chunks_;
    std::vector<SharedText> assembled_;
    bool assembled_valid_{false};
    SharedText tombstones_;
    SharedText structure_;
};

}  // namespace talvek::lan

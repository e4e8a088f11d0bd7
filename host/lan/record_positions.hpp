#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lan/module_tables.hpp"

namespace talvek::lan {

// Where each record of the module tables sits, by `id`, so that finding one record does not
// walk a register of tens of thousands under the state's lock.
//
// A table is indexed the first time a record is looked up in it. Whoever changes a table's
// array says what moved (lan_tables does, for every change); a table replaced or changed in a
// way not described here is forgotten and indexed again when next asked.
class RecordPositions {
public:
    // Position of the first record of `records`, the records of `table`, whose `id` is `id` (a
    // record without a textual one counts as ""), or nothing.
    std::optional<std::size_t> find(std::string_view table, const std::vector<StoredRecord>& records,
                                    std::string_view id);

    // A record with that `id` was appended at the end of `table`.
    void appended(std::string_view table, std::string_view id);
    // The record at `position` of `table`, whose id was `id`, was erased: the later ones moved
    // up by one.
    void erased(std::string_view table, std::string_view id, std::size_t position);

    // Every table was replaced.
    void forget_all();

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct Table {
        // Position of the first record with each id.
        std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> first;
        // Records in the array when last told; another length means a change nobody described.
        std::size_t size{0};
        // Some id is held by more than one record: an erasure may reveal a later record of the
        // same id, which only a new walk finds (the main device's snapshots have no such ids).
        bool duplicates{false};
    };

    Table& indexed(std::string_view table, const std::vector<StoredRecord>& records);

    std::map<std::string, Table, std::less<>> tables_;
};

}  // namespace talvek::lan

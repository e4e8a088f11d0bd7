#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvek::lan {

using SharedText = std::shared_ptr<const std::string>;

// The server's copy of the module tables. A register of tens of thousands of records held as
// JSON values costs four times its text (a block per field and per key), and the server only
// ever sends records whole or reads one at a time: so each record is kept as its compact text,
// with its `id` beside it for the look-ups.
struct StoredRecord {
    std::string id;   // the record's textual `id`; "" when it has none
    SharedText text;  // its compact JSON dump, shared with the change log and the answers
};

struct ModuleTable {
    std::vector<StoredRecord> records;
    // A table the main device published as something other than an array: kept as it came
    // (its compact text) and never written into.
    std::optional<std::string> not_array;
};

using ModuleTables = std::map<std::string, ModuleTable, std::less<>>;

// A record as it is stored; `record` is released as its text is made.
StoredRecord stored_record(nlohmann::json&& record);

// The tables of a published object (store → array of records), taken apart record by record so
// that the parsed values are released while their text grows.
ModuleTables module_tables_from_json(nlohmann::json&& tables);

// The record again as JSON (one record: read when a change is checked against it).
nlohmann::json record_json(const StoredRecord& record);

// The whole tables as JSON, as they were published and changed since.
nlohmann::json module_tables_json(const ModuleTables& tables);

}  // namespace talvek::lan

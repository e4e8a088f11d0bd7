/*
 * Converts the module tables between parsed JSON and per-record text. On the way in,
 * module_tables_from_json hands each record to stored_record, which takes out the id, dumps the
 * text and empties the JSON value. On the way out, record_json parses one text again and
 * module_tables_json rebuilds the whole object from it.
 */
#include "lan/module_tables.hpp"

#include "lan/http_response.hpp"

namespace talvek::lan {

StoredRecord stored_record(nlohmann::json&& record) {
    StoredRecord stored;
    if (record.is_object()) {
        // Only a textual id is kept: a record whose id is the number 7 is stored with "".
        if (const auto id = record.find("id"); id != record.end() && id->is_string()) {
            stored.id = id->get<std::string>();
        }
    }
    stored.text = std::make_shared<const std::string>(dump_json(record));
    // Releasing each record here keeps the parsed values and their texts from all being in memory
    // together.
    record = nlohmann::json();
    return stored;
}

ModuleTables module_tables_from_json(nlohmann::json&& tables) {
    ModuleTables result;
    if (!tables.is_object()) return result;
    for (auto& [name, records] : tables.items()) {
        // The entry is made before the records are read, so an empty array still leaves its table
        // in the result.
        ModuleTable& table = result[name];
        if (!records.is_array()) {
            table.not_array = dump_json(records);
            continue;
        }
        table.records.reserve(records.size());
        for (auto& record : records) table.records.push_back(stored_record(std::move(record)));
        records = nlohmann::json();
    }
    tables = nlohmann::json();
    return result;
}

nlohmann::json record_json(const StoredRecord& record) {
    if (!record.text) return nullptr;
    // Text that does not parse gives a discarded value instead of an exception.
    return nlohmann::json::parse(*record.text, nullptr, /*allow_exceptions=*/false);
}

nlohmann::json module_tables_json(const ModuleTables& tables) {
    nlohmann::json result = nlohmann::json::object();
    for (const auto& [name, table] : tables) {
        if (table.not_array) {
            result[name] = nlohmann::json::parse(*table.not_array, nullptr, /*allow_exceptions=*/false);
            continue;
        }
        nlohmann::json& records = result[name] = nlohmann::json::array();
        for (const auto& record : table.records) records.push_back(record_json(record));
    }
    return result;
}

}  // namespace talvek::lan

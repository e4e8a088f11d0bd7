#include "lan/record_positions.hpp"

namespace talvek::lan {
namespace {

std::string_view id_of(const nlohmann::json& record) {
    if (!record.is_object()) return {};
    const auto field = record.find("id");
    return field != record.end() && field->is_string() ? std::string_view(field->get_ref<const std::string&>())
                                                       : std::string_view();
}

}  // namespace

RecordPositions::Table& RecordPositions::indexed(std::string_view table, const nlohmann::json& records) {
    auto it = tables_.find(table);
    if (it != tables_.end() && it->second.size == records.size()) return it->second;
    if (it == tables_.end()) it = tables_.emplace(std::string(table), Table{}).first;
    Table& index = it->second;
    index.first.clear();
    index.first.reserve(records.size());
    index.duplicates = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!index.first.try_emplace(std::string(id_of(records[i])), i).second) index.duplicates = true;
    }
    index.size = records.size();
    return index;
}

std::optional<std::size_t> RecordPositions::find(std::string_view table, const nlohmann::json& records,
                                                 std::string_view id) {
    if (!records.is_array()) return std::nullopt;
    const Table& index = indexed(table, records);
    const auto it = index.first.find(id);
    if (it == index.first.end()) return std::nullopt;
    return it->second;
}

void RecordPositions::appended(std::string_view table, std::string_view id) {
    const auto it = tables_.find(table);
    if (it == tables_.end()) return;
    Table& index = it->second;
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
    for (auto& [key, at] : index.first) {
        if (at > position) at -= 1;
    }
    index.size -= 1;
}

void RecordPositions::forget_all() {
    tables_.clear();
}

}  // namespace talvek::lan

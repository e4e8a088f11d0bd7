/*
 * Keeps a bounded queue of record changes, oldest first, and works out which of them a device
 * lacks. Puts and removals both go through push, which trims the front and raises base_, the
 * lowest revision since can still answer. The walk in since stops at the first entry that is not
 * newer, so changes must be recorded in non-decreasing revision order.
 */
#include "lan/change_log.hpp"

#include <algorithm>
#include <unordered_set>

namespace talvek::lan {

void ChangeLog::restart(std::uint64_t revision) {
    entries_.clear();
    bytes_ = 0;
    base_ = revision;
}

void ChangeLog::push(Entry entry) {
    bytes_ += entry.record ? entry.record->size() : 0;
    entries_.push_back(std::move(entry));
    // A record bigger than k_max_bytes on its own empties the log, itself included.
    while (!entries_.empty() && (entries_.size() > k_max_entries || bytes_ > k_max_bytes)) {
        const Entry& oldest = entries_.front();
        // A device holding the dropped entry's revision still has everything after it.
        base_ = std::max(base_, oldest.revision);
        bytes_ -= oldest.record ? oldest.record->size() : 0;
        entries_.pop_front();
    }
}

void ChangeLog::record_put(std::uint64_t revision, std::string_view table, std::string_view id, SharedText record) {
    push(Entry{revision, std::string(table), std::string(id), std::move(record)});
}

void ChangeLog::record_removed(std::uint64_t revision, std::string_view table, std::string_view id) {
    push(Entry{revision, std::string(table), std::string(id), nullptr});
}

std::optional<ChangeLog::Delta> ChangeLog::since(std::uint64_t since, std::uint64_t current) const {
    if (since < base_ || since > current) return std::nullopt;
    Delta delta;
    delta.structure = structure_ > since;
    delta.accounts = accounts_ > since;
    delta.tombstones = tombstones_ > since;
    // Newest first, keeping the first sight of each record, then put back in order.
    std::unordered_set<std::string> seen;
    for (auto it = entries_.rbegin(); it != entries_.rend() && it->revision > since; ++it) {
        // The NUL keeps "ab"+"c" and "a"+"bc" apart.
        std::string key = it->table;
        key.push_back('\0');
        key += it->id;
        // Points into entries_, so it dangles once push or restart drops that entry.
        if (seen.insert(std::move(key)).second) delta.records.push_back(&*it);
    }
    std::reverse(delta.records.begin(), delta.records.end());
    return delta;
}

}  // namespace talvek::lan

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvek::lan {

using SharedText = std::shared_ptr<const std::string>;

// What changed in the module tables, revision by revision, so that a device that already holds
// revision R is sent only the records that moved since then instead of the whole snapshot.
//
// Entries are stamped with the revision their change produces: the state's revision plus one at
// the time of the change (the revision rises once the change is complete). An upsert keeps its
// record already serialised, so an answer copies text and never looks a record up. The log is
// bounded: when it drops its oldest entries, devices older than what remains get the whole
// snapshot again.
class ChangeLog {
public:
    struct Entry {
        std::uint64_t revision{0};
        std::string table;
        std::string id;
        SharedText record;  // the record as stored; empty for a removal
    };

    // What a device holding `since` must receive to hold `current`.
    struct Delta {
        // Latest state of every (table, id) that moved, oldest change first.
        std::vector<const Entry*> records;
        bool structure{false};
        bool accounts{false};
        bool tombstones{false};
    };

    // Nothing before `revision` can be answered any more (a whole snapshot was taken).
    void restart(std::uint64_t revision);

    void record_put(std::uint64_t revision, std::string_view table, std::string_view id, SharedText record);
    void record_removed(std::uint64_t revision, std::string_view table, std::string_view id);
    void structure_changed(std::uint64_t revision) { structure_ = revision; }
    void accounts_changed(std::uint64_t revision) { accounts_ = revision; }
    void tombstones_changed(std::uint64_t revision) { tombstones_ = revision; }

    // The changes after `since` up to `current`, or nothing when `since` is older than the log
    // reaches or newer than `current` (a device that followed another run of the server).
    [[nodiscard]] std::optional<Delta> since(std::uint64_t since, std::uint64_t current) const;

    [[nodiscard]] std::uint64_t oldest_answerable() const { return base_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

    // Bounds of the log: entries kept, and bytes of serialised records kept.
    static constexpr std::size_t k_max_entries = 20000;
    static constexpr std::size_t k_max_bytes = std::size_t{16} << 20;

private:
    void push(Entry entry);

    std::deque<Entry> entries_;
    std::size_t bytes_{0};
    std::uint64_t base_{0};
    std::uint64_t structure_{0};
    std::uint64_t accounts_{0};
    std::uint64_t tombstones_{0};
};

}  // namespace talvek::lan

/*
 * Keeps the serialised snapshot in pieces, so that changing one record rebuilds one chunk's text
 * and not the whole register's. The change notices only adjust counts and drop the texts
 * concerned; the work is done when a text is next asked for, or ahead of time by prepare. tables()
 * then lays the chunk texts and the punctuation between them in a list that, read in order, is one
 * JSON object. A chunk finds its records by counting from the start, so notices must follow the
 * array's changes one for one.
 */
#include "lan/snapshot_cache.hpp"

#include "lan/http_response.hpp"

namespace talvek::lan {
namespace {

// Records per chunk when a table is cut; a chunk grown by appends is split at twice that.
constexpr std::size_t k_chunk_records = 256;

SharedText share(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

SharedText join_run(const std::vector<StoredRecord>& records, std::size_t first, std::size_t count) {
    // One extra byte per record covers the commas, and 4 is the length of "null": texts of 10 and
    // 20 bytes reserve 32 and use 31.
    std::size_t size = count;
    for (std::size_t i = first; i < first + count; ++i) size += records[i].text ? records[i].text->size() : 4;
    std::string text;
    text.reserve(size);
    for (std::size_t i = first; i < first + count; ++i) {
        if (i > first) text += ',';
        text += records[i].text ? *records[i].text : std::string("null");
    }
    return share(std::move(text));
}

}  // namespace

void SnapshotCache::reset() {
    chunks_.clear();
    assembled_valid_ = false;
    tombstones_.reset();
    structure_.reset();
}

// Adds up the counts until they pass the index: with chunks of 256 and 44, index 260 falls in the
// second. Gives nullptr when the counts stop short of it.
SnapshotCache::Chunk* SnapshotCache::chunk_of(TableChunks& table, std::size_t index, std::size_t* position) {
    std::size_t first = 0;
    for (std::size_t k = 0; k < table.chunks.size(); ++k) {
        if (index < first + table.chunks[k].count) {
            if (position != nullptr) *position = k;
            return &table.chunks[k];
        }
        first += table.chunks[k].count;
    }
    return nullptr;
}

void SnapshotCache::record_changed(std::string_view table, std::size_t index) {
    assembled_valid_ = false;
    const auto it = chunks_.find(table);
    if (it == chunks_.end()) return;
    if (Chunk* chunk = chunk_of(it->second, index)) {
        chunk->text.reset();
    } else {
        // The counts do not reach this record, so the next refresh cuts the table again.
        it->second.valid = false;
    }
}

void SnapshotCache::record_appended(std::string_view table) {
    assembled_valid_ = false;
    const auto it = chunks_.find(table);
    // A table not cut yet needs no counting here, as refresh_table will cut it from the array
    // itself.
    if (it == chunks_.end() || !it->second.valid) return;
    auto& chunks = it->second.chunks;
    // Only the last chunk grows, up to 512 records, and then a new one starts; the texts of the
    // earlier chunks stay usable.
    if (chunks.empty() || chunks.back().count >= 2 * k_chunk_records) chunks.emplace_back();
    chunks.back().count += 1;
    chunks.back().text.reset();
}

void SnapshotCache::record_removed(std::string_view table, std::size_t index) {
    assembled_valid_ = false;
    const auto it = chunks_.find(table);
    if (it == chunks_.end()) return;
    std::size_t position = 0;
    Chunk* chunk = chunk_of(it->second, index, &position);
    if (chunk == nullptr) {
        it->second.valid = false;
        return;
    }
    chunk->count -= 1;
    chunk->text.reset();
    // An empty chunk left in place would put a stray comma in the array.
    if (chunk->count == 0) it->second.chunks.erase(it->second.chunks.begin() + static_cast<std::ptrdiff_t>(position));
}

void SnapshotCache::tombstones_changed() {
    assembled_valid_ = false;
    tombstones_.reset();
}

void SnapshotCache::structure_changed() {
    assembled_valid_ = false;
    structure_.reset();
}

void SnapshotCache::refresh_table(TableChunks& table, const std::vector<StoredRecord>& records) {
    std::size_t counted = 0;
    for (const auto& chunk : table.chunks) counted += chunk.count;
    // A total that differs from the array reveals an unreported change. An edit that keeps the
    // length is not noticed here and has to come through record_changed. A fresh cut of 300
    // records gives chunks of 256 and 44.
    if (!table.valid || counted != records.size()) {
        table.chunks.clear();
        for (std::size_t first = 0; first < records.size(); first += k_chunk_records) {
            table.chunks.push_back(Chunk{std::min(k_chunk_records, records.size() - first), nullptr});
        }
        table.valid = true;
    }
    std::size_t first = 0;
    for (auto& chunk : table.chunks) {
        // Only chunks whose text was dropped are joined again, but first moves past all of them to
        // stay aligned with the array.
        if (!chunk.text) chunk.text = join_run(records, first, chunk.count);
        first += chunk.count;
    }
}

// Does the costly joining ahead of time, leaving only the assembly to tables(). The cache is then
// right for these tables alone.
void SnapshotCache::prepare(const ModuleTables& tables) {
    reset();
    for (const auto& [name, table] : tables) {
        if (!table.not_array) refresh_table(chunks_[name], table.records);
    }
}

// The list is rebuilt in place after a change, so a caller that needs it longer copies the
// pointers, which keep their texts alive.
const std::vector<SharedText>& SnapshotCache::tables(const ModuleTables& tables) {
    if (assembled_valid_) return assembled_;
    assembled_.clear();
    // Small glue between chunks gathers here until the next chunk is placed.
    std::string glue = "{";
    bool first_table = true;
    for (const auto& [name, table] : tables) {
        if (!first_table) glue += ',';
        first_table = false;
        // Dumping the name as JSON adds its quotes and escapes.
        glue += dump_json(nlohmann::json(name));
        glue += ':';
        if (table.not_array) {
            glue += *table.not_array;
            continue;
        }
        TableChunks& chunks = chunks_[name];
        refresh_table(chunks, table.records);
        glue += '[';
        bool first_chunk = true;
        for (const auto& chunk : chunks.chunks) {
            if (!first_chunk) glue += ',';
            first_chunk = false;
            // For one table "a" with a single chunk, the pieces are {"a":[ then the chunk's text
            // then ]}. A table without records adds no piece, only [] to the glue.
            assembled_.push_back(share(std::move(glue)));
            // A moved-from string holds an unspecified value, so it is cleared before more is
            // added.
            glue.clear();
            assembled_.push_back(chunk.text);
        }
        glue += ']';
    }
    glue += '}';
    assembled_.push_back(share(std::move(glue)));
    // Tables that left the object leave the cache too.
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        it = tables.contains(it->first) ? std::next(it) : chunks_.erase(it);
    }
    assembled_valid_ = true;
    return assembled_;
}

const SharedText& SnapshotCache::tombstones(const nlohmann::json& tombstones) {
    // The argument is read only when no text is held, so a new list shows up only after
    // tombstones_changed or reset.
    if (!tombstones_) tombstones_ = share(dump_json(tombstones));
    return tombstones_;
}

const SharedText& SnapshotCache::structure(const nlohmann::json& structure) {
    if (!structure_) structure_ = share(dump_json(structure));
    return structure_;
}

}  // namespace talvek::lan

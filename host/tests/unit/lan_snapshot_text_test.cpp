/*
 * Compares two ways of loading a snapshot: parsing the whole text, and reading it record by record
 * into prepared tables that are then handed to the same apply step. Both states must agree on
 * tables, cached answer text, structure, tombstones and revision, first after loading and again
 * after the same records are put into each. Text cut short must leave no prepared tables behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "lan/lan_operations.hpp"
#include "lan/lan_tables.hpp"
#include "lan_fixture.hpp"

namespace {

using talvek::lan::apply_snapshot;
using talvek::lan::parse_snapshot;
using talvek::lan::PreparedTables;
using talvek::testing::Json;
using talvek::testing::tables_of;

// The snapshot answer's tables, as the cache assembles them.
std::string cached_tables(talvek::LanState& state) {
    std::string text;
    for (const auto& piece : state.published.tables_text()) text += *piece;
    return text;
}

// A snapshot's text read record by record into the server's tables must give the state that
// parsing it whole gives, whatever its shape.
TEST(LanSnapshotText, ReadingRecordByRecordGivesWhatAWholeParseGives) {
    // The shapes cover repeated keys, where a whole parse keeps the last value: two "t" arrays
    // leave only the record "b", and a second "tables" replaces the first entirely. They also
    // place "tables" inside a record or under "structure", where it is ordinary data, and use
    // roots, tables and records of unexpected types.
    const char* cases[] = {
        R"({"tables":{"t":[{"id":"a","n":1},{"id":"b","l":[1,{"tables":{"x":[1]}}]},3,"s",null,[1,2],{}]},)"
        R"("structure":{"nomOrganisme":"ONG"},"tombstones":[{"table":"t","id":"z"}],"app_nom":"X"})",
        R"({"tables":{"t":[{"id":"a"}]},"tables":{"u":[{"id":"b"}]}})",
        R"({"tables":{"t":[{"id":"a"}]},"tables":[1]})",
        R"({"tables":{"t":[{"id":"a"}],"t":[{"id":"b"}]}})",
        R"({"tables":{"t":{"id":"a"},"u":null,"v":5,"w":"x","z":[]}})",
        R"({"tables":[{"id":"a"}]})",
        R"({"tables":"x"})",
        R"([{"tables":{"t":[{"id":"a"}]}}])",
        R"(5)",
        R"({"structure":{"tables":{"t":[{"id":"a"}]}},"tables":{}})",
        R"({"tables":{"t":[{"id":"\u00e9t\u00e9","s":"a\"b\\c\u0001"},{"id":7}]}})",
    };
    for (const char* text : cases) {
        talvek::LanState whole;
        apply_snapshot(whole, Json::parse(text));
        talvek::LanState read;
        PreparedTables prepared;
        // The parse is an argument, so it has filled prepared before apply_snapshot starts to read
        // it through the pointer.
        apply_snapshot(read, parse_snapshot(text, prepared), &prepared);

        EXPECT_EQ(tables_of(read), tables_of(whole)) << text;
        EXPECT_EQ(cached_tables(read), cached_tables(whole)) << text;
        EXPECT_EQ(cached_tables(read), tables_of(whole).dump()) << text;
        EXPECT_EQ(read.published.structure(), whole.published.structure()) << text;
        EXPECT_EQ(read.published.tombstones(), whole.published.tombstones()) << text;
        EXPECT_EQ(read.app_nom, whole.app_nom) << text;
        EXPECT_EQ(read.has_full_snapshot, whole.has_full_snapshot) << text;
        EXPECT_EQ(read.revision, whole.revision) << text;
        // A change afterwards lands the same way (a table published as null takes records).
        for (const char* table : {"t", "u", "nouvelle"}) {
            EXPECT_EQ(talvek::lan::put_record(read, table, {{"id", "a"}, {"n", 2}}),
                      talvek::lan::put_record(whole, table, {{"id", "a"}, {"n", 2}}))
                << text;
        }
        EXPECT_EQ(tables_of(read), tables_of(whole)) << text;
        // The text was already assembled once above, so this fails if a put leaves an outdated
        // piece in the cache.
        EXPECT_EQ(cached_tables(read), tables_of(whole).dump()) << text;
    }
}

TEST(LanSnapshotText, TextThatIsNotJsonIsRefusedAndTakesNothing) {
    // Cut inside the second record's id, after one complete record. That first record must not
    // reach the caller's tables either, whether the parse throws or returns a discarded value.
    const std::string cut = R"({"tables":{"t":[{"id":"a"},{"id":"b")";
    PreparedTables prepared;
    EXPECT_THROW(parse_snapshot(cut, prepared), nlohmann::json::parse_error);
    const Json quiet = parse_snapshot(cut, prepared, /*allow_exceptions=*/false);
    EXPECT_TRUE(quiet.is_discarded());
    EXPECT_FALSE(prepared.tables.has_value());
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "lan/lan_handlers.hpp"
#include "lan/lan_operations.hpp"
#include "lan/lan_tables.hpp"
#include "lan_fixture.hpp"

namespace {

using talvek::lan::apply_changes;
using talvek::lan::apply_snapshot;
using talvek::lan::find_record;
using talvek::lan::handle_mutate;
using talvek::lan::pull_mutations;
using talvek::testing::Json;

constexpr const char* k_projets = "projets_conventions_ong";
constexpr const char* k_equipe = "equipe_relais_logistique_ong";
// Absent from every snapshot of the test: only collaborators' changes create it.
constexpr const char* k_reddition = "reddition_budgetaire_ong";

// What finding a record means, the slow way: the first record whose textual `id` is `id`, a
// record without one counting as "".
std::optional<std::size_t> walk(const talvek::LanState& state, const std::string& table, const std::string& id) {
    const Json tables = talvek::testing::tables_of(state);
    const auto it = tables.find(table);
    if (it == tables.end() || !it->is_array()) return std::nullopt;
    for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& record = (*it)[i];
        const bool has_id = record.is_object() && record.contains("id") && record["id"].is_string();
        if ((has_id ? record["id"].get<std::string>() : std::string()) == id) return i;
    }
    return std::nullopt;
}

class LanRecordPositions : public ::testing::Test, protected talvek::testing::LanFixture {};

// Collaborators' upserts and deletions, publications of changes, pulls and whole snapshots
// (reordered, sometimes with ids held twice or records without one) in a random order: after
// each step, the position found for every id of every table is the one a walk finds.
TEST_F(LanRecordPositions, FindingARecordAgreesWithAWalkOfTheTableAfterEveryChange) {
    std::mt19937 random(20260412);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto id_of = [&] { return "p" + std::to_string(pick(14)); };
    auto record = [](const std::string& id, const std::string& text) {
        return Json{{"id", id}, {"version_enregistrement", 1}, {"intitule", text}};
    };
    const std::vector<std::string> tables{k_projets, k_equipe, k_reddition, "pas_une_table"};
    std::vector<std::string> ids{"", "absent"};
    for (int i = 0; i < 14; ++i) ids.push_back("p" + std::to_string(i));

    // A whole snapshot of up to 14 records per table, in a random order.
    auto snapshot_tables = [&] {
        Json published = Json::object();
        for (const char* table : {k_projets, k_equipe}) {
            Json list = Json::array();
            for (int i = 0; i < 14; ++i) {
                if (pick(3) != 0) list.push_back(record("p" + std::to_string(i), "publié"));
            }
            if (pick(4) == 0) list.push_back(record(id_of(), "en double"));
            if (pick(6) == 0) list.push_back(Json{{"intitule", "sans identifiant"}});
            if (pick(8) == 0) list.push_back(42);
            std::shuffle(list.begin(), list.end(), random);
            published[table] = std::move(list);
        }
        return published;
    };
    apply_snapshot(state, Json{{"tables", snapshot_tables()}, {"tombstones", Json::array()}});
    const std::string token = sign_in("gest");

    int removals = 0;
    for (int step = 0; step < 500; ++step) {
        now += 50;
        const std::string op = "op-" + std::to_string(step);
        const std::string table = std::vector<std::string>{k_projets, k_projets, k_equipe, k_reddition}[pick(4)];
        const int what = pick(100);
        std::string action;
        if (what < 35) {
            action = "upsert";
            call(handle_mutate,
                 {{"op_uuid", op}, {"type", "upsert"}, {"table", table}, {"record", record(id_of(), op)}}, token);
        } else if (what < 60) {
            action = "delete";
            const std::string id = id_of();
            removals += walk(state, table, id).has_value() ? 1 : 0;
            call(handle_mutate, {{"op_uuid", op}, {"type", "delete"}, {"table", table}, {"id", id}}, token);
        } else if (what < 85) {
            action = "publication";
            Json changes{{"changements", Json::object()}, {"suppressions", Json::object()}};
            for (int n = pick(4); n > 0; --n) changes["changements"][table].push_back(record(id_of(), op));
            for (int n = pick(4); n > 0; --n) changes["suppressions"][table].push_back(id_of());
            if (pick(10) == 0) changes["suppressions"][table].push_back("");
            ASSERT_FALSE(apply_changes(state, std::move(changes)).has_value());
        } else if (what < 92) {
            action = "pull";
            pull_mutations(state, env);
        } else {
            // Pending changes not pulled yet are replayed on top of the new tables.
            action = "snapshot";
            apply_snapshot(state, Json{{"tables", snapshot_tables()}});
        }
        for (const std::string& name : tables) {
            for (const std::string& id : ids) {
                ASSERT_EQ(find_record(state, name, id), walk(state, name, id))
                    << "pas " << step << " (" << action << "), table " << name << ", id « " << id << " »";
            }
        }
    }
    EXPECT_GT(removals, 0);
}

}  // namespace

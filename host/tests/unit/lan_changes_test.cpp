/*
 * Checks that a device following the LAN server by increments ends up with the same data as one
 * reading the whole snapshot. The handlers are called directly on the fixture's in-memory state,
 * without a network. Changes enter the state either as device mutations or as publications by the
 * main device, and a Follower folds each snapshot answer into its own copy. It sends back the
 * revision and series it last received, which decide whether the next answer is whole, incremental
 * or unchanged. The last test mixes these paths at random and compares the copies after each poll.
 */
#include <gtest/gtest.h>

#include <map>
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
using talvek::lan::handle_mutate;
using talvek::lan::handle_snapshot;
using talvek::lan::pull_mutations;
using talvek::testing::Json;

constexpr const char* k_projets = "projets_conventions_ong";
constexpr const char* k_equipe = "equipe_relais_logistique_ong";

// Ids, versions and texts are all that the tests vary; the text tells which writer's copy of a
// record survived.
Json record(const std::string& id, int version, const std::string& text) {
    return Json{{"id", id}, {"version_enregistrement", version}, {"intitule", text}};
}

// A device that keeps the tables it was sent and follows the server with `depuis`, as a phone.
struct Follower {
    // Declaring the constructor below removes the implicit default one, which whole() needs.
    Follower() = default;
    explicit Follower(std::string signed_in) : token(std::move(signed_in)) {}

    std::string token;
    std::uint64_t revision{0};
    std::string serie;
    std::map<std::string, std::map<std::string, Json>> tables;
    Json structure;
    Json tombstones;
    int full_answers{0};

    // Folds one answer into the copy. It returns void because gtest's ASSERT macros require it; a
    // failed assertion leaves this method only, and the caller carries on.
    void take(const Json& answer) {
        ASSERT_EQ(answer.value("ok", false), true) << answer.dump();
        // Taken before the kinds of answer are told apart, since an unchanged answer carries both
        // values too.
        revision = answer["revision"].get<std::uint64_t>();
        serie = answer.value("serie", "");
        if (answer.contains("tables")) {
            ++full_answers;
            // A whole answer replaces the copy: without the clear, records deleted on the server
            // since the last read would linger here.
            tables.clear();
            for (const auto& [name, records] : answer["tables"].items()) {
                auto& table = tables[name];
                for (const Json& r : records) table[r.value("id", "")] = r;
            }
            structure = answer["structure"];
            tombstones = answer["tombstones"];
            return;
        }
        if (answer.value("inchange", false)) return;
        // Changed records go in before deletions are applied, so an id present in both lists ends
        // up absent. A table not yet held is created on first use.
        for (const auto& [name, records] : answer["changements"].items()) {
            for (const Json& r : records) tables[name][r.value("id", "")] = r;
        }
        for (const auto& [name, ids] : answer["suppressions"].items()) {
            // Erasing an absent id does nothing. A table whose last record goes stays as an empty
            // map, which equals what a whole answer builds from an empty array.
            for (const Json& id : ids) tables[name].erase(id.get<std::string>());
        }
        // An incremental answer leaves these two out when they have not moved, so absence means
        // keeping the held value, not emptying it.
        if (answer.contains("structure")) structure = answer["structure"];
        if (answer.contains("tombstones")) tombstones = answer["tombstones"];
    }
};

class LanChanges : public ::testing::Test, protected talvek::testing::LanFixture {
protected:
    // The fixture base is built first, so the accounts and clock exist by now. The start is p0 to
    // p4 at version 1, an empty team table, a structure and no tombstones; main_tables remains as
    // the main device's own copy.
    LanChanges() {
        main_tables = Json{{k_projets, Json::array()}, {k_equipe, Json::array()}};
        for (int i = 0; i < 5; ++i) main_tables[k_projets].push_back(record("p" + std::to_string(i), 1, "départ"));
        apply_snapshot(state, Json{{"structure", {{"nomOrganisme", "ONG Espoir"}}},
                                   {"tables", main_tables},
                                   {"tombstones", Json::array()}});
    }

    // Asks as a device would: one holding revision 4 of series s sends `depuis=4&serie=s`, while
    // one that has read nothing, or with_revision false, sends no query and gets a whole answer.
    // The raw answer is returned so that a test can inspect its form after the device has absorbed
    // it.
    Json poll(Follower& device, bool with_revision = true) {
        std::string query;
        if (with_revision && device.revision > 0) {
            query = "depuis=" + std::to_string(device.revision) + "&serie=" + device.serie;
        }
        const auto response = call(handle_snapshot, Json::object(), device.token, query);
        EXPECT_EQ(response.status, 200);
        const Json answer = body_of(response);
        device.take(answer);
        return answer;
    }

    // The whole snapshot as a fresh device reads it.
    Follower whole(const std::string& token) {
        Follower fresh;
        fresh.token = token;
        poll(fresh, false);
        return fresh;
    }

    talvek::lan::Response mutate(const std::string& token, Json body) { return call(handle_mutate, body, token); }

    Json main_tables;
};

TEST_F(LanChanges, ADeviceUpToDateIsToldNothingChangedAndThenGetsOnlyWhatMoved) {
    Follower phone(sign_in("gest"));
    poll(phone);
    ASSERT_EQ(phone.full_answers, 1);

    const Json unchanged = poll(phone);
    // Equality on the whole object also proves that no table, structure or tombstone field comes
    // along.
    EXPECT_EQ(unchanged,
              (Json{{"ok", true}, {"revision", phone.revision}, {"serie", phone.serie}, {"inchange", true}}));

    ASSERT_EQ(mutate(phone.token, {{"op_uuid", "op-1"},
                                   {"type", "upsert"},
                                   {"table", k_projets},
                                   {"record", record("p1", 1, "changé")},
                                   {"base_version", 1}})
                  .status,
              200);
    ASSERT_EQ(mutate(phone.token, {{"op_uuid", "op-2"}, {"type", "delete"}, {"table", k_projets}, {"id", "p2"}}).status,
              200);
    const Json changes = poll(phone);
    EXPECT_FALSE(changes.contains("tables"));
    ASSERT_EQ(changes["changements"][k_projets].size(), 1U);
    EXPECT_EQ(changes["changements"][k_projets][0]["intitule"], "changé");
    // Exact equality: p2 is the only deletion, and no other table is named.
    EXPECT_EQ(changes["suppressions"], (Json{{k_projets, {"p2"}}}));
    EXPECT_TRUE(changes.contains("tombstones"));  // the delete added one
    EXPECT_FALSE(changes.contains("structure"));
    // Still one, so the second and third polls were answered without resending the tables.
    EXPECT_EQ(phone.full_answers, 1);
}

TEST_F(LanChanges, ARevisionTheServerCannotAnswerFromGetsTheWholeSnapshot) {
    Follower phone(sign_in("gest"));
    poll(phone);
    // Kept from before the publication below, so this revision is a real past one and, in the
    // second case, only the series name is foreign.
    const std::uint64_t held = phone.revision;
    struct Case {
        const char* name;
        std::string query;
    };
    apply_changes(state, Json{{"changements", {{k_projets, {record("p9", 1, "neuf")}}}}});
    const std::vector<Case> cases{
        {"a revision ahead of the server", "depuis=" + std::to_string(state.revision + 5)},
        {"another run of the server", "depuis=" + std::to_string(held) + "&serie=autre"},
        {"not a number", "depuis=12a"},
        {"no revision", ""},
    };
    for (const auto& c : cases) {
        const Json answer = body_of(call(handle_snapshot, Json::object(), phone.token, c.query));
        EXPECT_TRUE(answer.contains("tables")) << c.name;
    }
    // A whole snapshot published since: the log starts again and the device reads it whole once.
    apply_snapshot(state, Json{{"tables", main_tables}});
    // The first poll still names a revision from before the new snapshot; it brings the device up
    // to date, so the second finds nothing new.
    EXPECT_TRUE(poll(phone).contains("tables"));
    EXPECT_TRUE(poll(phone).value("inchange", false));
}

TEST_F(LanChanges, APublicationOfChangesIsRefusedBeforeAWholeSnapshotAndWhenNotAnObject) {
    // This state has had no snapshot published, so there is nothing for changes to apply to. A
    // returned value means refusal, and the revision must stay where it was.
    talvek::LanState fresh;
    EXPECT_TRUE(apply_changes(fresh, Json{{"changements", Json::object()}}).has_value());
    EXPECT_EQ(fresh.revision, 1U);
    const std::uint64_t before = state.revision;
    EXPECT_TRUE(apply_changes(state, Json::array()).has_value());
    EXPECT_EQ(state.revision, before);
    // An empty object is a valid publication: it changes no record yet still moves the revision by
    // one.
    EXPECT_FALSE(apply_changes(state, Json::object()).has_value());
    EXPECT_EQ(state.revision, before + 1);
}

TEST_F(LanChanges, APublicationOfChangesKeepsPendingChangesOnTopAndTakesTheTeamAsASnapshotDoes) {
    const std::string token = sign_in("gest");
    ASSERT_EQ(mutate(token, {{"op_uuid", "op-1"},
                             {"type", "upsert"},
                             {"table", k_projets},
                             {"record", record("p1", 1, "du téléphone")},
                             {"base_version", 1}})
                  .status,
              200);
    // p7 has a tombstone but no record, so publishing it below shows that a record written again
    // lifts its tombstone.
    talvek::lan::add_tombstone(state, {{"table", k_projets}, {"id", "p7"}, {"deleted_at", "x"}});
    // The main device has not pulled yet and publishes its own older version of p1, and gest's
    // revocation.
    Json accounts = state.comptes;
    // Index 1 relies on the order of the fixture's accounts; the assertion that follows catches a
    // reordering before the changes are published.
    accounts[1]["actif"] = false;
    ASSERT_EQ(accounts[1]["identifiant"], "gest");
    Json changes{{"changements", {{k_projets, {record("p1", 1, "du maître"), record("p7", 1, "revenu")}}}},
                 {"suppressions", {{k_projets, {"p3"}}}},
                 {"tombstones", {{{"table", k_projets}, {"id", "p3"}, {"deleted_at", "y"}}}},
                 {"structure", {{"nomOrganisme", "ONG Renommée"}}},
                 {"comptes", accounts}};
    ASSERT_FALSE(apply_changes(state, std::move(changes)).has_value());
    // Read through another account, because gest is deactivated by the publication just applied.
    const Follower view = whole(sign_in("awa"));
    // The phone's write has not been pulled, so it must outlive the main device's older text for
    // the same record.
    EXPECT_EQ(view.tables.at(k_projets).at("p1")["intitule"], "du téléphone");
    EXPECT_EQ(view.tables.at(k_projets).at("p7")["intitule"], "revenu");
    EXPECT_FALSE(view.tables.at(k_projets).contains("p3"));
    EXPECT_EQ(view.structure["nomOrganisme"], "ONG Renommée");
    ASSERT_EQ(view.tombstones.size(), 1U);  // p7 written again is no longer deleted; p3 is
    EXPECT_EQ(view.tombstones[0]["id"], "p3");
    // The token was issued while the account was active; the deactivation must end that session as
    // well.
    EXPECT_EQ(call(handle_snapshot, Json::object(), token).status, 401);
}

// Several devices polling at their own pace, collaborators' changes, conflicts, pulls,
// publications of changes and whole snapshots in a random order: a device that follows the
// changes always holds what the whole snapshot gives.
TEST_F(LanChanges, DevicesFollowingChangesHoldWhatTheWholeSnapshotGives) {
    // A fixed seed makes a failure repeatable. The generator's output is set by the C++ standard,
    // and the plain modulo in pick avoids the library distributions, whose results may differ
    // between implementations.
    std::mt19937 random(20261214);
    // Two phones share an account but hold separate sessions, each with its own revision.
    std::vector<Follower> phones{Follower(sign_in("gest")), Follower(sign_in("gest")), Follower(sign_in("awa"))};
    for (auto& phone : phones) poll(phone);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Twelve ids, p0 to p11, against five records at the start: writes also create records, and
    // deletions can aim at missing ones.
    auto id_of = [&] { return "p" + std::to_string(pick(12)); };
    // Models the main device's store: replaces the record with the same id in place, or appends
    // it, so that an id stays unique in its list.
    auto main_put = [&](const std::string& table, const Json& r) {
        Json& list = main_tables[table];
        for (Json& existing : list) {
            if (existing["id"] == r["id"]) {
                existing = r;
                return;
            }
        }
        list.push_back(r);
    };
    auto main_remove = [&](const std::string& table, const std::string& id) {
        Json& list = main_tables[table];
        // Walks from the end so that an erase shifts only entries already visited. With three
        // records i takes 2, 1, 0; with none the body is not entered, and the unsigned index
        // causes no trouble.
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i]["id"] == id) list.erase(i);
        }
    };
    Json main_tombstones = Json::array();
    int conflicts = 0;
    int deltas = 0;
    for (int step = 0; step < 600; ++step) {
        now += 50;
        // Splits 0 to 99 into shares: 30% device writes, 8% device deletions, 17% publications of
        // changes, 3% whole snapshots and 42% polls with comparison.
        const int what = pick(100);
        Follower& phone = phones[static_cast<std::size_t>(pick(3))];
        if (what < 30) {
            const std::string id = id_of();
            // The step number keeps each operation id unique. The base version is drawn from 0 to
            // 3 whatever the server holds, which is what provokes conflicts.
            const Json answer = body_of(mutate(phone.token, {{"op_uuid", "op-" + std::to_string(step)},
                                                             {"type", "upsert"},
                                                             {"table", pick(4) == 0 ? k_equipe : k_projets},
                                                             {"record", record(id, 1, "pas " + std::to_string(step))},
                                                             {"base_version", pick(4)}}));
            conflicts += answer.value("conflict", false) ? 1 : 0;
        } else if (what < 38) {
            mutate(
                phones[0].token,
                {{"op_uuid", "op-" + std::to_string(step)}, {"type", "delete"}, {"table", k_projets}, {"id", id_of()}});
        } else if (what < 55) {
            // The main device pulls, applies, changes a record of its own, publishes what changed.
            Json changes{
                {"changements", Json::object()}, {"suppressions", Json::object()}, {"tombstones", Json::array()}};
            const Json pulled = pull_mutations(state, env);  // kept: the loop reads into it
            // Pulled changes are applied to the main copy and also sent back in the publication,
            // in the order they were pulled.
            for (const Json& m : pulled["mutations"]) {
                const std::string table = m["table"];
                if (m["type"] == "upsert") {
                    main_put(table, m["record"]);
                    changes["changements"][table].push_back(m["record"]);
                } else {
                    main_remove(table, m["id"]);
                    changes["suppressions"][table].push_back(m["id"]);
                }
            }
            const std::string own = id_of();
            if (pick(3) == 0) {
                main_remove(k_projets, own);
                changes["suppressions"][k_projets].push_back(own);
                const Json tombstone{{"table", k_projets}, {"id", own}, {"deleted_at", std::to_string(step)}};
                // Kept in two places: the running list goes out with the next whole snapshot, the
                // other copy with this publication.
                main_tombstones.push_back(tombstone);
                changes["tombstones"].push_back(tombstone);
            } else {
                const Json r = record(own, 7, "maître " + std::to_string(step));
                main_put(k_projets, r);
                changes["changements"][k_projets].push_back(r);
            }
            // Sent one time in five; otherwise the field is missing and followers must keep the
            // structure they hold.
            if (pick(5) == 0) changes["structure"] = {{"nomOrganisme", "ONG " + std::to_string(step)}};
            ASSERT_FALSE(apply_changes(state, std::move(changes)).has_value());
            ++deltas;
        } else if (what < 58) {
            pull_mutations(state, env);  // taken and lost by the test's main device: the server keeps its copy
            // main_tables lacks the mutations just pulled, since nothing applied them to it.
            apply_snapshot(state, Json{{"tables", main_tables}, {"tombstones", main_tombstones}});
        } else {
            poll(phone);
            // Read straight after the poll with the same token and no write in between, so even
            // the revisions must match.
            const Follower truth = whole(phone.token);
            ASSERT_EQ(phone.tables, truth.tables) << "pas " << step;
            ASSERT_EQ(phone.structure, truth.structure) << "pas " << step;
            ASSERT_EQ(phone.tombstones, truth.tombstones) << "pas " << step;
            ASSERT_EQ(phone.revision, truth.revision);
        }
    }
    // The sequence really went through every path.
    EXPECT_GT(conflicts, 0);
    // About 102 publications are expected from 17% of 600 steps, so the bound leaves a wide
    // margin.
    EXPECT_GT(deltas, 20);
    // Each phone polls about 84 times (42% of 600, shared by three). Fewer than 20 whole answers
    // shows that following by changes was really exercised; several snapshots between two polls
    // cost a phone just one whole read.
    for (const auto& phone : phones) EXPECT_LT(phone.full_answers, 20);
}

}  // namespace

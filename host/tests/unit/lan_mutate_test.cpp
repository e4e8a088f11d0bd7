/*
 * Drives handle_mutate through upserts and deletes and checks what each one leaves in the shared
 * state. An accepted change updates the tables, raises the revision, is remembered by its op_uuid
 * and joins pending_mutations, where pull_mutations finds it; a refused one leaves those as they
 * were. The fixture starts with a single project at version 4 and a signed-in account, and the
 * parameterised classes derive from it to vary the base version, the example flag, the role or the
 * faulty body. The last test compares the snapshot answer with a dump of the same state after a
 * chain of changes.
 */
#include <gtest/gtest.h>

#include "lan/lan_handlers.hpp"
#include "lan/lan_operations.hpp"
#include "lan_fixture.hpp"

namespace {

using talvek::lan::handle_mutate;
using talvek::lan::handle_snapshot;
using talvek::testing::Json;
using talvek::testing::set_tables;
using talvek::testing::tables_of;

constexpr const char* k_projects = "projets_conventions_ong";

// Tests count from this start: p1 is at version 4 and the revision is 1, so a first upsert without
// a newer base gives version 5 and revision 2.
class LanMutate : public ::testing::Test, protected talvek::testing::LanFixture {
protected:
    LanMutate() {
        set_tables(state, {{k_projects, Json::array({{{"id", "p1"},
                                                      {"intitule", "Puits"},
                                                      {"version_enregistrement", 4},
                                                      {"cree_le", "2026-01-01T00:00:00.000Z"}}})}});
        token = sign_in("gest");
    }

    talvek::lan::Response upsert(const std::string& op, Json record, Json extra = Json::object()) {
        Json body{{"op_uuid", op}, {"type", "upsert"}, {"table", k_projects}, {"record", std::move(record)}};
        // Merged last, so a test can add base_version and force or replace a field set above.
        body.update(extra);
        return call(handle_mutate, body, token);
    }

    talvek::lan::Response remove(const std::string& op, const std::string& id) {
        return call(handle_mutate, {{"op_uuid", op}, {"type", "delete"}, {"table", k_projects}, {"id", id}}, token);
    }

    // Returns a copy, so a record read before a change still holds the old values after it.
    Json stored(std::size_t i = 0) const { return tables_of(state)[k_projects][i]; }

    // Sent with each change made through the helpers; a test acts as another account by signing in
    // again and replacing it.
    std::string token;
};

TEST_F(LanMutate, UpsertStoresTheRecordWithItsNewEnvelopeAndQueuesIt) {
    // The same id stands in two tables: the upsert of p1 must lift the tombstone of its own table
    // and leave the one of autre.
    Json tombstones = Json::array({{{"table", k_projects}, {"id", "p1"}}, {{"table", "autre"}, {"id", "p1"}}});
    state.published.swap_tombstones(tombstones);
    const auto response =
        upsert("op-1", {{"id", "p1"}, {"intitule", "Puits neuf"}, {"cree_le", "client"}}, {{"base_version", 4}});
    ASSERT_EQ(response.status, 200);
    // The handler sets the envelope: version 4 + 1 = 5, the cree_le already stored instead of the
    // one sent, modifie_le from the clock, and both flags as false although the client sent
    // neither.
    const Json expected{{"id", "p1"},
                        {"intitule", "Puits neuf"},
                        {"version_enregistrement", 5},
                        {"op_uuid", "op-1"},
                        {"cree_le", "2026-01-01T00:00:00.000Z"},
                        {"modifie_le", "2025-12-06T05:46:40.000Z"},
                        {"est_formation", false},
                        {"est_exemple", false}};
    EXPECT_EQ(body_of(response), (Json{{"ok", true}, {"record", expected}, {"revision", 2}}));
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(state.published.tombstones(), Json::array({{{"table", "autre"}, {"id", "p1"}}}));
    // The queue holds the record as stored, with its envelope, and adds who made the change and
    // the base it was made on.
    EXPECT_EQ(state.pending_mutations, Json::array({{{"op_uuid", "op-1"},
                                                     {"type", "upsert"},
                                                     {"table", k_projects},
                                                     {"record", expected},
                                                     {"utilisateur", "gest"},
                                                     {"base_version", 4},
                                                     {"force", false}}}));
}

struct VersionCase {
    std::string name;
    Json extra;  // base_version, force
    int status;
    std::uint64_t stored_version;
};

class LanMutateVersions : public LanMutate, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(LanMutateVersions, ComparesTheBaseVersionWithTheStoredOne) {
    const VersionCase& c = GetParam();
    const Json before = stored();
    const auto response = upsert("op-v", {{"id", "p1"}, {"intitule", "Autre"}}, c.extra);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(stored()["version_enregistrement"], c.stored_version);
    if (c.status == 409) {
        EXPECT_EQ(body_of(response), (Json{{"ok", false},
                                           {"conflict", true},
                                           {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                           {"current", before},
                                           {"revision", 1}}));
        EXPECT_EQ(stored(), before);
        EXPECT_TRUE(state.pending_mutations.empty());
    }
}

// An accepted upsert stores one more than the larger of the base and the stored version: base 7
// over stored 4 gives 8, a forced base 3 gives 4 + 1 = 5. A base that is negative or fractional is
// treated as not sent, so there is nothing to conflict with, and force works only as the boolean
// true, not as 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanMutateVersions,
    ::testing::Values(VersionCase{"OlderBaseConflicts", {{"base_version", 3}}, 409, 4},
                      VersionCase{"OlderBaseForced", {{"base_version", 3}, {"force", true}}, 200, 5},
                      VersionCase{"ForceMustBeTrueItself", {{"base_version", 3}, {"force", 1}}, 409, 4},
                      VersionCase{"NewerBaseWins", {{"base_version", 7}}, 200, 8},
                      VersionCase{"NoBase", Json::object(), 200, 5},
                      VersionCase{"NegativeBaseCountsAsNone", {{"base_version", -1}}, 200, 5},
                      VersionCase{"FractionalBaseCountsAsNone", {{"base_version", 3.5}}, 200, 5}),
    [](const auto& info) { return info.param.name; });

struct ExampleCase {
    std::string name;
    Json stored_example;  // null: no stored record with that id
    Json sent_example;
    bool kept;
};

class LanMutateExampleFlag : public LanMutate, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(LanMutateExampleFlag, IsTheMainDevicesWhateverTheDeviceSends) {
    const ExampleCase& c = GetParam();
    // p2 is not stored, so it stands for a new record; p1 is the one whose flag is set just below.
    const std::string id = c.stored_example.is_null() ? "p2" : "p1";
    if (!c.stored_example.is_null()) {
        Json tables = tables_of(state);
        tables[k_projects][0]["est_exemple"] = c.stored_example;
        set_tables(state, tables);
    }
    const auto response = upsert("op-x", {{"id", id}, {"est_exemple", c.sent_example}});
    ASSERT_EQ(response.status, 200);
    // The answer and the queued change must carry the same corrected flag, or the main device
    // would pull the value the client sent.
    EXPECT_EQ(body_of(response)["record"]["est_exemple"], c.kept);
    EXPECT_EQ(state.pending_mutations[0]["record"]["est_exemple"], c.kept);
}

// The stored flag decides and the sent one is ignored; a stored value such as "oui" is not the
// boolean true, so it counts as false.
INSTANTIATE_TEST_SUITE_P(Cases, LanMutateExampleFlag,
                         ::testing::Values(ExampleCase{"ARealEntryCannotBeHiddenAsAnExample", false, true, false},
                                           ExampleCase{"AnExampleStaysOne", true, false, true},
                                           ExampleCase{"OnlyTrueItselfMarksAnExample", "oui", true, false},
                                           ExampleCase{"ANewRecordIsNeverAnExample", nullptr, true, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LanMutate, PendingChangesCarryTheVersionTheyWereBasedOnAndTheForce) {
    // The stored version goes from 4 to 5 here and to 6 with op-2, which is why op-3 names 6 as
    // its base.
    ASSERT_EQ(upsert("op-1", {{"id", "p1"}}, {{"base_version", 3}, {"force", true}}).status, 200);
    ASSERT_EQ(upsert("op-2", {{"id", "p1"}}, {{"base_version", -1}}).status, 200);
    ASSERT_EQ(call(handle_mutate,
                   {{"op_uuid", "op-3"},
                    {"type", "delete"},
                    {"table", k_projects},
                    {"id", "p1"},
                    {"base_version", 6},
                    {"force", false}},
                   token)
                  .status,
              200);
    ASSERT_EQ(remove("op-4", "p1").status, 200);
    // Copied before the pull at the end, so that check does not depend on what the pull does to
    // the queue.
    const Json pending = state.pending_mutations;
    EXPECT_EQ(pending[0]["base_version"], 3);
    EXPECT_EQ(pending[0]["force"], true);
    // An unusable base is left out instead of being queued as -1, while force is written even when
    // it was not sent.
    EXPECT_FALSE(pending[1].contains("base_version"));
    EXPECT_EQ(pending[1]["force"], false);
    EXPECT_EQ(pending[2]["base_version"], 6);
    EXPECT_EQ(pending[2]["force"], false);
    // A delete differs from an upsert here: force is queued only if it was sent.
    EXPECT_FALSE(pending[3].contains("base_version"));
    EXPECT_FALSE(pending[3].contains("force"));
    EXPECT_EQ(talvek::lan::pull_mutations(state, env)["mutations"], pending);
}

TEST_F(LanMutate, NewRecordStartsAtVersionOneWithBothStampsEqual) {
    // Base 0 fits a record that does not exist yet, and the first version is 0 + 1. The new record
    // goes behind p1, hence index 1.
    const auto response = upsert("op-n", {{"id", "p2"}}, {{"base_version", 0}});
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(stored(1)["version_enregistrement"], 1);
    EXPECT_EQ(stored(1)["cree_le"], stored(1)["modifie_le"]);
}

TEST_F(LanMutate, ReplayOfAnOperationIsAnsweredWithoutApplyingItAgain) {
    ASSERT_EQ(upsert("op-1", {{"id", "p1"}}).status, 200);
    const Json record = stored();
    // The op_uuid alone marks the replay: the changed title is dropped without a conflict, and the
    // revision stays 2.
    const auto replay = upsert("op-1", {{"id", "p1"}, {"intitule", "Changé"}});
    EXPECT_EQ(body_of(replay), (Json{{"ok", true}, {"idempotent", true}, {"revision", 2}}));
    EXPECT_EQ(stored(), record);
    EXPECT_EQ(state.pending_mutations.size(), 1u);
}

TEST_F(LanMutate, OnlyTheLastThousandOperationsAreRemembered) {
    env.app_data_dir = {};  // a thousand state files prove nothing more here
    // Runs 1001 operations, op-0 to op-1000, so op-0 is the one pushed out.
    for (int i = 0; i <= 1000; ++i) ASSERT_EQ(upsert("op-" + std::to_string(i), {{"id", "p1"}}).status, 200);
    EXPECT_EQ(state.applied_operations.size(), 1000u);
    EXPECT_EQ(state.applied_operations.front(), "op-1");
    // op-0 is forgotten by now, so it is applied as a new change: 1001 + 1 upserts take version 4
    // to 1006.
    const auto replay = upsert("op-0", {{"id", "p1"}});
    EXPECT_FALSE(body_of(replay).contains("idempotent"));
    EXPECT_EQ(stored()["version_enregistrement"], 4 + 1002);
}

TEST_F(LanMutate, DeleteOfAnUnknownRecordStillLeavesATombstoneAndAPendingDelete) {
    const auto response = remove("op-d", "absent");
    EXPECT_EQ(body_of(response), (Json{{"ok", true}, {"revision", 2}}));
    EXPECT_EQ(state.published.tombstones(), Json::array({{{"table", k_projects},
                                                          {"id", "absent"},
                                                          {"deleted_at", "2025-12-06T05:46:40.000Z"},
                                                          {"deleted_by", "gest"}}}));
    EXPECT_EQ(state.pending_mutations, Json::array({{{"op_uuid", "op-d"},
                                                     {"type", "delete"},
                                                     {"table", k_projects},
                                                     {"id", "absent"},
                                                     {"utilisateur", "gest"}}}));
    EXPECT_EQ(remove("op-e", "p1").status, 200);
    EXPECT_TRUE(tables_of(state)[k_projects].empty());
}

struct RoleCase {
    std::string name;
    std::string identifiant;
    int upsert_status;
    int delete_status;
};

class LanMutateRoles : public LanMutate, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(LanMutateRoles, ReadersOnlyReadAndOperatorsDoNotDelete) {
    const RoleCase& c = GetParam();
    token = sign_in(c.identifiant);
    EXPECT_EQ(upsert("op-u", {{"id", "p9"}}).status, c.upsert_status);
    const auto deleted = remove("op-d", "p1");
    EXPECT_EQ(deleted.status, c.delete_status);
    if (c.delete_status == 403) {
        // Only a reader is refused the upsert too, so that status tells which of the two messages
        // is due.
        const std::string expected = c.upsert_status == 403
                                         ? "Rôle Lecteur : accès strictement en lecture seule."
                                         : "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.";
        EXPECT_EQ(body_of(deleted)["erreur"], expected);
    }
    EXPECT_EQ(call(handle_snapshot, Json::object(), token).status, 200);
}

// An account with no role or an unknown one falls back to the reader's rights.
INSTANTIATE_TEST_SUITE_P(Cases, LanMutateRoles,
                         ::testing::Values(RoleCase{"Reader", "lect", 403, 403}, RoleCase{"Operator", "awa", 200, 403},
                                           RoleCase{"Manager", "gest", 200, 200},
                                           RoleCase{"NoRoleReadsOnly", "sansrole", 403, 403},
                                           RoleCase{"UnknownRoleReadsOnly", "inconnu", 403, 403}),
                         [](const auto& info) { return info.param.name; });

struct RefusalCase {
    std::string name;
    Json body;
    std::string erreur;
};

class LanMutateRefusals : public LanMutate, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LanMutateRefusals, AnswerBadRequestAndChangeNothing) {
    const RefusalCase& c = GetParam();
    const Json tables = tables_of(state);
    const auto response = call(handle_mutate, c.body, token);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(body_of(response)["erreur"], c.erreur);
    EXPECT_EQ(tables_of(state), tables);
    EXPECT_TRUE(state.pending_mutations.empty());
    // The op_uuid of a refused request is not remembered, so sending it again is not mistaken for
    // a replay.
    EXPECT_TRUE(state.applied_operations.empty());
    EXPECT_EQ(state.revision, 1u);
}

const std::string k_incomplete = "Paramètres de mutation incomplets (table/op_uuid).";

// The account behind the token may upsert and delete, so it is the body alone that causes each
// refusal. The delete in journal_audit is complete, so only its table can be at fault, and an
// empty id counts the same as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanMutateRefusals,
    ::testing::Values(
        RefusalCase{"NoTable", {{"op_uuid", "o"}, {"type", "upsert"}}, k_incomplete},
        RefusalCase{"NoOperation", {{"table", k_projects}, {"type", "upsert"}}, k_incomplete},
        RefusalCase{"AccountsStore",
                    {{"op_uuid", "o"}, {"type", "upsert"}, {"table", "comptes"}, {"record", {{"id", "id-awa"}}}},
                    "Table inconnue : seules les fiches des modules peuvent être modifiées à distance."},
        RefusalCase{"DeleteInAnotherStore",
                    {{"op_uuid", "o"}, {"type", "delete"}, {"table", "journal_audit"}, {"id", "1"}},
                    "Table inconnue : seules les fiches des modules peuvent être modifiées à distance."},
        RefusalCase{
            "NoRecord", {{"op_uuid", "o"}, {"type", "upsert"}, {"table", k_projects}}, "Enregistrement manquant."},
        RefusalCase{"RecordWithoutId",
                    {{"op_uuid", "o"}, {"type", "upsert"}, {"table", k_projects}, {"record", {{"id", ""}}}},
                    "Identifiant d'enregistrement manquant."},
        RefusalCase{"DeleteWithoutId",
                    {{"op_uuid", "o"}, {"type", "delete"}, {"table", k_projects}},
                    "Identifiant à supprimer manquant."},
        RefusalCase{
            "UnknownType", {{"op_uuid", "o"}, {"type", "vider"}, {"table", k_projects}}, "Type de mutation inconnu."}),
    [](const auto& info) { return info.param.name; });

TEST_F(LanMutate, UpsertIntoATableThatIsNotAListIsRefusedWithoutHarm) {
    Json tables = tables_of(state);
    // An object stands where a list of records is expected; the upsert must neither append to it
    // nor replace it.
    tables["reddition_budgetaire_ong"] = {{"pas", "une liste"}};
    set_tables(state, tables);
    const auto response =
        call(handle_mutate,
             {{"op_uuid", "o"}, {"type", "upsert"}, {"table", "reddition_budgetaire_ong"}, {"record", {{"id", "r1"}}}},
             token);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(tables_of(state)["reddition_budgetaire_ong"], (Json{{"pas", "une liste"}}));
    EXPECT_TRUE(state.pending_mutations.empty());
}

TEST_F(LanMutate, SnapshotAnswerIsTheDumpOfTheStateAfterEveryKindOfChange) {
    // The answer is assembled from cached pieces; it must stay byte for byte the plain dump.
    env.app_data_dir = {};
    // Rebuilds the expected answer from the current state at each step. A failed ASSERT leaves
    // only this lambda, so the later steps still run.
    auto expect_plain_dump = [this](const std::string& step) {
        const auto response = call(handle_snapshot, Json::object(), token);
        ASSERT_EQ(response.status, 200) << step;
        const Json expected{{"ok", true},
                            {"revision", state.revision},
                            {"serie", state.serie},
                            {"structure", state.published.structure()},
                            {"compte", talvek::testing::account("gest", "gestionnaire")},
                            {"tables", tables_of(state)},
                            {"tombstones", state.published.tombstones()}};
        Json compte = expected;
        // These fields of the account must not reach the client, so the expected text is dumped
        // without them.
        for (const char* secret : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex"}) compte["compte"].erase(secret);
        EXPECT_EQ(response.body_text(), compte.dump()) << step;
    };
    Json many = Json::array();
    for (int i = 0; i < 700; ++i) many.push_back({{"id", "b" + std::to_string(i)}, {"n", i}});
    talvek::lan::apply_snapshot(
        state, {{"tables", {{k_projects, tables_of(state)[k_projects]}, {"beneficiaires_dotations_ong", many}}},
                {"structure", {{"nomOrganisme", "ONG \"Espoir\""}}}});
    expect_plain_dump("snapshot");
    ASSERT_EQ(call(handle_mutate,
                   {{"op_uuid", "a"},
                    {"type", "upsert"},
                    {"table", "beneficiaires_dotations_ong"},
                    {"record", {{"id", "b300"}, {"n", "changé"}}}},
                   token)
                  .status,
              200);
    expect_plain_dump("change in the middle");
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(upsert("n" + std::to_string(i), {{"id", "new" + std::to_string(i)}}).status, 200);
    }
    expect_plain_dump("appends past a chunk");
    // b0 and b699 are the ends of the 700 records, b255 and b256 lie on both sides of position
    // 256, and new599 is the end of the other table. Each id is deleted from both tables, so half
    // of the deletes find no record.
    for (const char* id : {"b0", "b255", "b256", "b699", "new599"}) {
        ASSERT_EQ(call(handle_mutate,
                       {{"op_uuid", std::string("d") + id},
                        {"type", "delete"},
                        {"table", "beneficiaires_dotations_ong"},
                        {"id", id}},
                       token)
                      .status,
                  200);
        // The prefix e keeps this op_uuid apart from the d one above; with the same one the delete
        // would be answered as a replay and not applied.
        ASSERT_EQ(remove(std::string("e") + id, id).status, 200);
    }
    expect_plain_dump("deletes");
    // No snapshot gave this table, so the upsert has to create it.
    ASSERT_EQ(call(handle_mutate,
                   {{"op_uuid", "z"},
                    {"type", "upsert"},
                    {"table", "equipe_relais_logistique_ong"},
                    {"record", {{"id", "e1"}}}},
                   token)
                  .status,
              200);
    expect_plain_dump("a new table");
    // Nothing has pulled the queue, so its 1 + 600 + 10 + 1 = 612 changes are applied again on top
    // of an empty project table.
    talvek::lan::apply_snapshot(state, {{"tables", {{k_projects, Json::array()}}}, {"tombstones", Json::array()}});
    expect_plain_dump("a snapshot replaying the pending changes");
}

}  // namespace

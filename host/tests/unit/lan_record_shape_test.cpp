/*
 * Sends upserts through handle_mutate to check which records are accepted: flat fields holding
 * text of at most 10,000 characters, a number, a boolean or null, under published names where the
 * module has any. The fixture publishes names for one table only, so one helper reaches both the
 * strict and the open case. A refusal must leave tables, pending changes, revision and remembered
 * operations as they were. The last test follows the published names through successive snapshots,
 * each step relying on the names left by the one before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lan/lan_handlers.hpp"
#include "lan/lan_operations.hpp"
#include "lan_fixture.hpp"

namespace {

using talvek::lan::handle_mutate;
using talvek::testing::Json;
using talvek::testing::set_tables;
using talvek::testing::tables_of;

constexpr const char* k_projects = "projets_conventions_ong";
constexpr const char* k_budget = "reddition_budgetaire_ong";

// Envelope names such as version_enregistrement and cree_le are listed too, since a record of
// k_projects may only carry names found here.
const Json k_project_fields = Json::array({"id", "op_uuid", "version_enregistrement", "cree_le", "modifie_le",
                                           "est_exemple", "est_formation", "intitule", "montant", "actif"});

// Builds text from a piece of several bytes, which std::string(n, char) cannot do. In UTF-8 "é"
// takes two bytes, so 10000 of them fill 20000 bytes.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A collaborator's change whose record is not one flat object of the module's fields.
class LanRecordShape : public ::testing::Test, protected talvek::testing::LanFixture {
protected:
    LanRecordShape() {
        // Only k_projects gets names in the snapshot below. That snapshot also takes the revision
        // from 1 to 2, the number the refusal checks expect.
        set_tables(state, {{k_projects, Json::array({{{"id", "p1"}, {"intitule", "Puits"}}})}});
        talvek::lan::apply_snapshot(state, {{"champs_modules", {{k_projects, k_project_fields}}}});
        token = sign_in("gest");
    }

    // Calls that name no operation share "op-1", which works as long as the earlier ones were
    // refused and so not remembered.
    talvek::lan::Response upsert(const std::string& table, Json record, const std::string& op = "op-1") {
        return call(handle_mutate, {{"op_uuid", op}, {"type", "upsert"}, {"table", table}, {"record", record}}, token);
    }

    std::string token;
};

struct ShapeCase {
    std::string name;
    std::string table;  // k_projects has known names; k_budget has none
    Json record;
    std::string erreur;  // empty: accepted
};

class LanRecordShapeCases : public LanRecordShape, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(LanRecordShapeCases, RefusesBeforeAnythingIsStoredOrRemembered) {
    const ShapeCase& c = GetParam();
    // A copy taken before the call, so that a record stored in part before its refusal shows up in
    // the comparison.
    const Json tables = tables_of(state);
    const auto response = upsert(c.table, c.record);
    if (c.erreur.empty()) {
        EXPECT_EQ(response.status, 200) << response.body_text();
        return;
    }
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(body_of(response), (Json{{"ok", false}, {"erreur", c.erreur}}));
    EXPECT_EQ(tables_of(state), tables);
    EXPECT_TRUE(state.pending_mutations.empty());
    EXPECT_EQ(state.revision, 2u);
    // The operation was not remembered: the corrected change under the same identifier applies.
    const auto corrected = upsert(c.table, {{"id", "p1"}, {"intitule", "Corrigé"}});
    EXPECT_EQ(body_of(corrected)["record"]["intitule"], "Corrigé");
}

const std::string k_plain = "doit contenir un texte, un nombre, oui/non ou rien.";

// Length is tested on both sides of the limit: 10001 accented characters are refused and 10000
// pass, which a count of bytes would refuse. NaN is a number in C++ but JSON cannot write it, so
// it is not a plain value. The k_budget rows show that values are checked even where no names are
// known.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanRecordShapeCases,
    ::testing::Values(
        ShapeCase{"NestedObject",
                  k_projects,
                  {{"id", "p1"}, {"intitule", {{"fr", "Puits"}}}},
                  "Fiche refusée : le champ « intitule » " + k_plain},
        ShapeCase{
            "List", k_budget, {{"id", "b1"}, {"lignes", {1, 2}}}, "Fiche refusée : le champ « lignes » " + k_plain},
        ShapeCase{"NotANumber",
                  k_budget,
                  {{"id", "b1"}, {"montant", std::nan("")}},
                  "Fiche refusée : le champ « montant » " + k_plain},
        ShapeCase{"TextOfMoreThanTenThousandCharacters",
                  k_projects,
                  {{"id", "p1"}, {"intitule", std::string(10001, 'a')}},
                  "Fiche refusée : le champ « intitule » dépasse 10 000 caractères."},
        ShapeCase{"AccentedTextCountedInCharactersNotBytes",
                  k_projects,
                  {{"id", "p1"}, {"intitule", repeated("é", 10001)}},
                  "Fiche refusée : le champ « intitule » dépasse 10 000 caractères."},
        ShapeCase{"UnknownField",
                  k_projects,
                  {{"id", "p1"}, {"intitule", "Puits"}, {"_montant_cache", 3}},
                  "Fiche refusée : le champ « _montant_cache » n'existe pas dans ce module."},
        ShapeCase{"TenThousandAccentedCharacters", k_projects, {{"id", "p1"}, {"intitule", repeated("é", 10000)}}, ""},
        ShapeCase{"EveryPlainValueAndTheEnvelope",
                  k_projects,
                  {{"id", "p1"},
                   {"intitule", "Puits"},
                   {"montant", 12.5},
                   {"actif", true},
                   {"est_exemple", nullptr},
                   {"version_enregistrement", 3},
                   {"cree_le", "2026-01-01T00:00:00.000Z"}},
                  ""},
        ShapeCase{"AnyNameInAStoreWithoutKnownNames", k_budget, {{"id", "b1"}, {"nouveau_champ", -4}}, ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(LanRecordShape, NamesStayUntilASnapshotBringsOthersThatAreWellFormed) {
    const Json unknown_field{{"id", "p1"}, {"lieu", "Kindia"}};
    ASSERT_EQ(upsert(k_projects, unknown_field).status, 400);
    // A text, a list, a module whose names are not a list, and a list with a number in it: each is
    // ignored and the earlier names stay in force.
    for (const Json& malformed : {Json("x"), Json::array({k_projects}), Json{{k_projects, "intitule"}},
                                  Json{{k_projects, Json::array({"id", 3})}}}) {
        talvek::lan::apply_snapshot(state, {{"champs_modules", malformed}});
        EXPECT_EQ(upsert(k_projects, unknown_field).status, 400) << malformed.dump();
    }
    // A snapshot that does not mention names keeps them as well.
    talvek::lan::apply_snapshot(state, Json::object());
    EXPECT_EQ(upsert(k_projects, unknown_field).status, 400);

    Json fields = k_project_fields;
    fields.push_back("lieu");
    talvek::lan::apply_snapshot(state, {{"champs_modules", {{k_projects, fields}}}});
    EXPECT_EQ(upsert(k_projects, unknown_field).status, 200);
    talvek::lan::apply_snapshot(state, {{"champs_modules", Json::object()}});  // no names known any more
    // "op-1" was applied by the accepted change above, so this change needs an identifier of its
    // own.
    EXPECT_EQ(upsert(k_projects, {{"id", "p1"}, {"autre", 1}}, "op-2").status, 200);
}

}  // namespace

/*
 * Checks how a published snapshot merges with changes the server has made since the last pull. The
 * published accounts and invitation are copied before the server changes anything, so publishing
 * them again later sends outdated values against newer ones. The server's side moves through
 * login, join or direct writes to its state. Until the mutations are pulled, those changes are
 * weighed against the publication; once the accounts have been pulled, the published ones replace
 * them, so the order of publish and pull decides the result.
 */
#include <gtest/gtest.h>

#include "lan/lan_handlers.hpp"
#include "lan/lan_operations.hpp"
#include "lan_fixture.hpp"

namespace {

using talvek::lan::apply_snapshot;
using talvek::lan::handle_join;
using talvek::lan::handle_login;
using talvek::lan::handle_snapshot;
using talvek::lan::pull_mutations;
using talvek::testing::Json;

// An index into the account list, used on both the published and the merged copy, so the merge has
// to keep their order.
constexpr std::size_t k_neuf = 6;  // the fixture's account still waiting for its first access

// What the main device publishes: its accounts and invitations as it knows them, which may be
// older than what the server changed since the last pull.
class LanSnapshotMerge : public ::testing::Test, protected talvek::testing::LanFixture {
protected:
    // Both copies are taken before a test acts, so they keep the old hashes and statuses while the
    // server's state moves on.
    LanSnapshotMerge() {
        published_accounts = state.comptes;
        state.invitations = Json::array({invitation("111111", "neuf")});
        published_invitations = state.invitations;
    }

    // Keys in extra replace the defaults: passing expire_le_ms as now - 1 turns the 0 into a past
    // time. A code left at 0 can still be joined, so 0 does not count as expired.
    static Json invitation(const std::string& code, const std::string& identifiant, Json extra = Json::object()) {
        Json i{{"code", code}, {"identifiant", identifiant}, {"statut", "active"}, {"expire_le_ms", 0}};
        i.update(extra);
        return i;
    }

    void publish() { apply_snapshot(state, {{"comptes", published_accounts}, {"invitations", published_invitations}}); }

    talvek::lan::Response first_access(const std::string& code = "111111") {
        return call(handle_login, login_body("neuf", "pin-neuf", "mdp-neuf",
                                             {{"code_invite", code},
                                              {"nouveau_sel_hex", "s2"},
                                              {"nouveau_pin_hash_hex", "p2"},
                                              {"nouveau_mdp_hash_hex", "m2"}}));
    }

    std::string join_error(const std::string& code) {
        const auto response = call(handle_join, {{"code", code}});
        return response.status == 200 ? "" : body_of(response).value("erreur", "");
    }

    Json published_accounts;
    Json published_invitations;
};

TEST_F(LanSnapshotMerge, ARevocationPublishedBeforeThePullEndsTheSessionAndKeepsTheFirstAccess) {
    const auto signed_in = first_access();
    ASSERT_EQ(signed_in.status, 200);
    const std::string token = body_of(signed_in).value("token", "");

    // Only the published copy is revoked. It still carries the old hashes, so a plain overwrite
    // would lose the first access.
    published_accounts[k_neuf]["actif"] = false;
    published_accounts[k_neuf]["role"] = "lecteur";
    publish();

    EXPECT_EQ(body_of(call(handle_snapshot, Json::object(), token))["erreur"], "Session révoquée par le Propriétaire.");
    // p2 and m2 are the hashes the account now holds, so outdated credentials do not explain this
    // refusal.
    EXPECT_EQ(call(handle_login, login_body("neuf", "p2", "m2")).status, 403);
    const Json& merged = state.comptes[k_neuf];
    EXPECT_EQ(merged["actif"], false);
    EXPECT_EQ(merged["role"], "lecteur");
    EXPECT_EQ(merged["sel_hex"], "s2");
    EXPECT_EQ(merged["pin_hash_hex"], "p2");
    EXPECT_EQ(merged["mot_de_passe_hash_hex"], "m2");
    EXPECT_EQ(merged["premier_acces"], false);

    // The account list goes out whole, with the published revocation and the server's new hashes
    // already combined.
    const Json pulled = pull_mutations(state, env);
    EXPECT_EQ(pulled["comptes_maj"], state.comptes);
    EXPECT_EQ(pulled["invitations_maj"][0]["statut"], "consommee");

    // Pulled: from now on the main device's accounts are the truth, hashes included.
    publish();
    EXPECT_EQ(state.comptes[k_neuf]["pin_hash_hex"], "pin-neuf");
    EXPECT_EQ(state.comptes[k_neuf]["premier_acces"], true);
    EXPECT_TRUE(pull_mutations(state, env)["comptes_maj"].is_null());
}

TEST_F(LanSnapshotMerge, AnInvitationCreatedBeforeThePullCanBeJoined) {
    ASSERT_EQ(join_error("111111"), "");
    ASSERT_TRUE(state.invitations_changed);
    published_invitations.push_back(invitation("222222", "awa"));
    publish();
    EXPECT_EQ(join_error("222222"), "");
    EXPECT_EQ(state.invitations[0]["statut"], "reservee");  // the main device still said "active"

    const Json pulled = pull_mutations(state, env);
    ASSERT_EQ(pulled["invitations_maj"].size(), 2u);
    EXPECT_EQ(pulled["invitations_maj"][0]["statut"], "reservee");
    EXPECT_EQ(pulled["invitations_maj"][1]["statut"], "reservee");
}

TEST_F(LanSnapshotMerge, AnExpiredCodePostedByAnyoneBlocksNoLaterSnapshot) {
    // Expired by one millisecond while its published status stays active, so it is the server that
    // gives the code its expired status.
    published_invitations.push_back(invitation("999999", "awa", {{"expire_le_ms", now - 1}}));
    publish();
    const std::string token = sign_in("awa");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(join_error("999999"),
                  "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
    }
    published_invitations.push_back(invitation("333333", "gest"));
    published_accounts[0]["actif"] = false;  // awa
    publish();
    EXPECT_EQ(join_error("333333"), "");
    EXPECT_EQ(body_of(call(handle_snapshot, Json::object(), token))["erreur"], "Session révoquée par le Propriétaire.");
    // Order is 111111, 999999, 333333. The second keeps the server's expiree although the
    // publication still says active.
    ASSERT_EQ(state.invitations.size(), 3u);
    EXPECT_EQ(state.invitations[1]["statut"], "expiree");
}

struct StatusCase {
    std::string name;
    std::string on_server;  // the status the server gave the code since the last pull
    std::string published;
    std::string kept;
};

class LanInvitationStatusMerge : public LanSnapshotMerge, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(LanInvitationStatusMerge, KeepsTheFurtherStatusAndThePublishedOneOnATie) {
    const StatusCase& c = GetParam();
    state.invitations[0]["statut"] = c.on_server;
    // The status above was written without going through a handler, so the code has to be marked
    // as changed by hand; otherwise the published status would simply be taken.
    state.changed_invitation_codes.insert("111111");
    published_invitations[0]["statut"] = c.published;
    // Only the status is weighed between the two sides; this field comes from the publication even
    // when the server's status is kept.
    published_invitations[0]["nom_complet"] = "Nouveau nom";
    publish();
    EXPECT_EQ(state.invitations[0]["statut"], c.kept);
    EXPECT_EQ(state.invitations[0]["nom_complet"], "Nouveau nom");
}

// Final statuses rank equal: expiree against a published consommee gives consommee, whereas
// reservee against a published active stays reservee. The names end up in the test names, so gtest
// needs them unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LanInvitationStatusMerge,
                         ::testing::Values(StatusCase{"ReservedOverActive", "reservee", "active", "reservee"},
                                           StatusCase{"ConsumedOverReserved", "consommee", "reservee", "consommee"},
                                           StatusCase{"ExpiredOverActive", "expiree", "active", "expiree"},
                                           StatusCase{"CancelledOnTheMainDeviceWins", "reservee", "annulee", "annulee"},
                                           StatusCase{"FinalTieTakesThePublished", "expiree", "consommee", "consommee"},
                                           StatusCase{"ReservedTieTakesThePublished", "reservee", "reservee",
                                                      "reservee"}),
                         [](const auto& info) { return info.param.name; });

// Changes are tracked per code: 111111 is marked and 444444 is not. The published active therefore
// replaces consommee for 444444, even though a marked code would have kept the further status.
TEST_F(LanSnapshotMerge, StatusesOfCodesTheServerDidNotTouchAreThePublishedOnes) {
    state.invitations.push_back(invitation("444444", "awa", {{"statut", "consommee"}}));
    state.changed_invitation_codes.insert("111111");
    state.invitations[0]["statut"] = "reservee";
    published_invitations.push_back(invitation("444444", "awa"));
    publish();
    ASSERT_EQ(state.invitations.size(), 2u);
    EXPECT_EQ(state.invitations[1]["statut"], "active");
}

}  // namespace

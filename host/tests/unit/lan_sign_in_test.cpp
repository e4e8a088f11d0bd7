#include <gtest/gtest.h>

#include "lan/lan_handlers.hpp"
#include "lan/sessions.hpp"
#include "lan_fixture.hpp"

namespace {

using talvek::lan::handle_info;
using talvek::lan::handle_join;
using talvek::lan::handle_login;
using talvek::lan::handle_logout;
using talvek::lan::handle_salt;
using talvek::lan::handle_snapshot;
using talvek::testing::Json;

class LanSignIn : public ::testing::Test, protected talvek::testing::LanFixture {};

TEST_F(LanSignIn, InfoNamesTheOrganisationOrADefault) {
    EXPECT_EQ(body_of(call(handle_info))["structure_nom"], "Mon Entreprise");
    state.structure = {{"nomOrganisme", "ONG Espoir"}};
    const Json info = body_of(call(handle_info));
    EXPECT_EQ(info, (Json{{"mode_principal", true},
                          {"app_nom", "TALVEK"},
                          {"app_version", "1.2.0"},
                          {"structure_nom", "ONG Espoir"},
                          {"revision", 1}}));
}

TEST_F(LanSignIn, SaltQueryMatchesTheIdentifierTrimmedAndLowerCased) {
    const auto found = call(handle_salt, Json::object(), "", "identifiant=%20Awa+");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(body_of(found),
              (Json{{"ok", true}, {"sel_hex", "sel-awa"}, {"a_mot_de_passe", true}, {"premier_acces", false}}));
    EXPECT_EQ(body_of(call(handle_salt, Json::object(), "", "identifiant=owner"))["a_mot_de_passe"], false);
    EXPECT_EQ(body_of(call(handle_salt, Json::object(), "", "identifiant=neuf"))["premier_acces"], true);

    const auto missing = call(handle_salt, Json::object(), "", "identifiant=personne");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(body_of(missing)["erreur"], "Identifiant collaborateur introuvable sur l'appareil maître.");
    const auto revoked = call(handle_salt, Json::object(), "", "identifiant=parti");
    EXPECT_EQ(revoked.status, 403);
    EXPECT_EQ(body_of(revoked)["erreur"], "Ce compte a été révoqué par le Propriétaire.");
}

TEST_F(LanSignIn, AccentedIdentifiersMatchWhateverTheirCase) {
    state.comptes.push_back(talvek::testing::account("élodie", "operateur"));
    EXPECT_EQ(call(handle_salt, Json::object(), "", "identifiant=%C3%89LODIE").status, 200);
}

struct JoinCase {
    std::string name;
    Json invitation;
    int status;
    std::string erreur;
    std::string statut_after;
};

class LanJoin : public ::testing::TestWithParam<JoinCase>, protected talvek::testing::LanFixture {};

TEST_P(LanJoin, AnswersByTheInvitationsStatus) {
    const JoinCase& c = GetParam();
    Json invitation{{"code", "123456"}, {"identifiant", "Awa"}, {"collaborateur_id", "id-awa"}, {"statut", "active"}};
    invitation.update(c.invitation);
    state.invitations = Json::array({invitation});
    const auto response = call(handle_join, {{"code", " 123456 "}});
    EXPECT_EQ(response.status, c.status);
    if (!c.erreur.empty()) {
        EXPECT_EQ(body_of(response)["erreur"], c.erreur);
    }
    EXPECT_EQ(state.invitations[0]["statut"], c.statut_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanJoin,
    ::testing::Values(
        JoinCase{"Active", Json::object(), 200, "", "reservee"},
        JoinCase{"AlreadyReservedCanBeJoinedAgain", {{"statut", "reservee"}}, 200, "", "reservee"},
        JoinCase{"Consumed", {{"statut", "consommee"}}, 400, "Cette invitation a déjà été utilisée.", "consommee"},
        JoinCase{"Cancelled", {{"statut", "annulee"}}, 400, "Cette invitation a été annulée.", "annulee"},
        JoinCase{"Expired",
                 {{"expire_le_ms", 1765000000000 - 1}},
                 400,
                 "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.",
                 "expiree"},
        JoinCase{"NoAccount",
                 {{"collaborateur_id", "x"}, {"identifiant", "x"}},
                 404,
                 "Compte collaborateur associé introuvable.",
                 "active"},
        JoinCase{"RevokedAccount",
                 {{"collaborateur_id", "id-parti"}, {"identifiant", "parti"}},
                 403,
                 "Ce compte collaborateur a été révoqué.",
                 "active"},
        JoinCase{"UnknownCode",
                 {{"code", "999999"}},
                 404,
                 "Code d'invitation introuvable sur l'appareil maître.",
                 "active"}),
    [](const auto& info) { return info.param.name; });

TEST_F(LanSignIn, JoinAnswersTheAccountAndAnExpiredInvitationStaysRefused) {
    state.invitations = Json::array({{{"code", "111111"}, {"identifiant", "SANSROLE"}},
                                     {{"code", "222222"}, {"identifiant", "awa"}, {"expire_le_ms", now - 1}}});
    const auto joined = call(handle_join, {{"code", "111111"}});
    EXPECT_EQ(body_of(joined), (Json{{"ok", true},
                                     {"identifiant", "sansrole"},
                                     {"nom_complet", "Nom sansrole"},
                                     {"role", "operateur"},
                                     {"premier_acces", false},
                                     {"a_mot_de_passe", true},
                                     {"sel_hex", "sel-sansrole"}}));
    EXPECT_TRUE(state.invitations_changed);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto expired = call(handle_join, {{"code", "222222"}});
        EXPECT_EQ(expired.status, 400);
        EXPECT_EQ(body_of(expired)["erreur"],
                  "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
    }
}

struct LoginCase {
    std::string name;
    Json body;
    int status;
    std::string erreur;
};

class LanLoginRefusal : public ::testing::TestWithParam<LoginCase>, protected talvek::testing::LanFixture {};

TEST_P(LanLoginRefusal, OpensNoSession) {
    const LoginCase& c = GetParam();
    const auto response = call(handle_login, c.body);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(body_of(response)["erreur"], c.erreur);
    EXPECT_TRUE(state.sessions.empty());
    EXPECT_FALSE(state.accounts_changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanLoginRefusal,
    ::testing::Values(
        LoginCase{"UnknownIdentifier", {{"identifiant", "x"}}, 401, "Identifiant introuvable sur l'appareil maître."},
        LoginCase{"RevokedAccount",
                  {{"identifiant", "parti"}, {"pin_hash_hex", "pin-parti"}},
                  403,
                  "Ce compte collaborateur a été révoqué par le Propriétaire."},
        LoginCase{"WrongPin", {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awb"}}, 401, "Code PIN incorrect."},
        LoginCase{"EmptyPin", {{"identifiant", "awa"}, {"pin_hash_hex", ""}}, 401, "Code PIN incorrect."},
        LoginCase{"PinThatIsNotText", {{"identifiant", "awa"}, {"pin_hash_hex", 5}}, 401, "Code PIN incorrect."},
        LoginCase{"WrongPassword",
                  {{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}, {"mot_de_passe_hash_hex", "mdp-x"}},
                  401,
                  "Mot de passe incorrect."},
        LoginCase{"FirstAccessWithoutNewPin",
                  {{"identifiant", "neuf"},
                   {"pin_hash_hex", "pin-neuf"},
                   {"mot_de_passe_hash_hex", "mdp-neuf"},
                   {"nouveau_sel_hex", "s2"},
                   {"nouveau_pin_hash_hex", ""},
                   {"nouveau_mdp_hash_hex", "m2"}},
                  400,
                  "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
                  "nouveau PIN à 6 chiffres."}),
    [](const auto& info) { return info.param.name; });

TEST_F(LanSignIn, SignInOpensASessionAndAnswersThePublicAccount) {
    state.invitations = Json::array({{{"code", "123456"}, {"statut", "reservee"}}});
    const auto response = call(handle_login, {{"identifiant", " AWA "},
                                              {"pin_hash_hex", "pin-awa"},
                                              {"mot_de_passe_hash_hex", "mdp-awa"},
                                              {"code_invite", " 123456 "},
                                              {"device_label", std::string(79, 'x') + "éé"}});
    ASSERT_EQ(response.status, 200);
    const Json body = body_of(response);
    EXPECT_EQ(body["token"].get<std::string>().size(), 64u);
    EXPECT_FALSE(body["compte"].contains("pin_hash_hex"));
    EXPECT_FALSE(body["compte"].contains("sel_hex"));
    EXPECT_FALSE(body["compte"].contains("mot_de_passe_hash_hex"));
    EXPECT_EQ(body["compte"]["identifiant"], "awa");
    EXPECT_EQ(state.invitations[0]["statut"], "consommee");
    ASSERT_EQ(state.sessions.size(), 1u);
    EXPECT_EQ(state.sessions[0], (Json{{"token", body["token"]},
                                       {"compte_id", "id-awa"},
                                       {"identifiant", "awa"},
                                       {"nom_complet", "Nom awa"},
                                       {"role", "operateur"},
                                       {"device_label", std::string(79, 'x') + "é"},
                                       {"cree_le_ms", now},
                                       {"derniere_activite_ms", now},
                                       {"expire_le_ms", now + 86400000},
                                       {"revoquee", false}}));
    EXPECT_TRUE(std::filesystem::exists(state_file()));
}

TEST_F(LanSignIn, SessionOfAnAccountWithoutRoleIsRecordedAsOperator) {
    sign_in("sansrole");
    ASSERT_EQ(state.sessions.size(), 1u);
    EXPECT_EQ(state.sessions[0]["role"], "operateur");
    EXPECT_EQ(state.sessions[0]["device_label"], "Appareil collaborateur");
}

TEST_F(LanSignIn, OwnerWithoutPasswordHashSignsInWithThePinAlone) {
    EXPECT_EQ(call(handle_login, {{"identifiant", "owner"}, {"pin_hash_hex", "pin-owner"}}).status, 200);
}

TEST_F(LanSignIn, FirstAccessReplacesTheSecretsUntilThePull) {
    const auto response = call(handle_login, {{"identifiant", "neuf"},
                                              {"pin_hash_hex", "pin-neuf"},
                                              {"mot_de_passe_hash_hex", "mdp-neuf"},
                                              {"nouveau_sel_hex", "s2"},
                                              {"nouveau_pin_hash_hex", "p2"},
                                              {"nouveau_mdp_hash_hex", "m2"}});
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(body_of(response)["compte"]["premier_acces"], false);
    const Json& stored = state.comptes[6];
    EXPECT_EQ(stored["sel_hex"], "s2");
    EXPECT_EQ(stored["pin_hash_hex"], "p2");
    EXPECT_EQ(stored["mot_de_passe_hash_hex"], "m2");
    EXPECT_TRUE(state.accounts_changed);
}

TEST_F(LanSignIn, SignOutRevokesTheSessionAndAnswersOkEvenForNothing) {
    const std::string token = sign_in("awa");
    EXPECT_EQ(body_of(call(handle_logout, Json::object(), token)), (Json{{"ok", true}}));
    EXPECT_EQ(state.sessions[0]["revoquee"], true);
    EXPECT_EQ(call(handle_logout, Json::object(), "").status, 200);
    EXPECT_EQ(body_of(call(handle_snapshot, Json::object(), token))["erreur"], "Session révoquée par le Propriétaire.");
}

TEST_F(LanSignIn, RepeatedFailuresMakeTheIdentifierWaitThenTheRightPinStillSignsIn) {
    const Json wrong{{"identifiant", "awa"}, {"pin_hash_hex", "faux"}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call(handle_login, wrong).status, 401) << i;
    const Json right{{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}, {"mot_de_passe_hash_hex", "mdp-awa"}};
    const auto blocked = call(handle_login, right, "", "", "10.0.0.8");  // another device: same identifier
    EXPECT_EQ(blocked.status, 403);
    EXPECT_EQ(body_of(blocked)["erreur"], "Trop de tentatives de connexion échouées. Réessayez dans 1 s.");
    EXPECT_TRUE(state.sessions.empty());

    now += 1000;
    EXPECT_EQ(call(handle_login, wrong).status, 401);  // the sixth failure doubles the wait
    now += 1999;
    EXPECT_EQ(call(handle_login, right).status, 403);
    now += 1;
    EXPECT_EQ(call(handle_login, right).status, 200);
    // The success clears the count.
    EXPECT_EQ(call(handle_login, wrong).status, 401);
    EXPECT_EQ(call(handle_login, right).status, 200);
}

TEST_F(LanSignIn, APeerGuessingAcrossIdentifiersIsSlowedDownToo) {
    for (const char* who : {"awa", "gest", "lect", "x", "y"}) {
        call(handle_login, {{"identifiant", who}, {"pin_hash_hex", "faux"}}, "", "", "10.0.0.9");
    }
    const Json owner{{"identifiant", "owner"}, {"pin_hash_hex", "pin-owner"}};
    EXPECT_EQ(call(handle_login, owner, "", "", "10.0.0.9").status, 403);
    EXPECT_EQ(call(handle_login, owner, "", "", "10.0.0.10").status, 200);
}

TEST_F(LanSignIn, FailuresAreForgottenAfterAQuarterOfAnHourWithoutAny) {
    const Json wrong{{"identifiant", "awa"}, {"pin_hash_hex", "faux"}};
    for (int i = 0; i < 5; ++i) call(handle_login, wrong);
    now += 900000;
    EXPECT_EQ(call(handle_login, wrong).status, 401);
    EXPECT_EQ(sign_in("awa").size(), 64u);
}

}  // namespace

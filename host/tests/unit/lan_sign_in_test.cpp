/*
 * Covers how a collaborator gets in from the network: joining by invitation, asking for a salt and
 * a challenge, signing in with proofs computed from both, and signing out. The order matters,
 * since a proof holds only for a challenge issued beforehand to the same identifier, and a
 * challenge serves once. Handlers share one state, so tests read accounts, invitations and
 * sessions back from it after each answer. The last part moves the clock to check how failures
 * slow down an identifier or an address and how a pull reports them.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "lan/lan_handlers.hpp"
#include "lan/lan_operations.hpp"
#include "lan/login_proof.hpp"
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
    // The organisation's name comes from the published structure. Swapping the structure directly,
    // without a snapshot, leaves the revision at 1.
    Json structure = {{"nomOrganisme", "ONG Espoir"}};
    state.published.swap_structure(structure);
    const Json info = body_of(call(handle_info));
    EXPECT_EQ(info, (Json{{"mode_principal", true},
                          {"app_nom", talvek::k_product_name},
                          {"app_version", talvek::k_product_version},
                          {"structure_nom", "ONG Espoir"},
                          {"revision", 1}}));
}

TEST_F(LanSignIn, SaltQueryMatchesTheIdentifierTrimmedAndLowerCasedAndGivesAChallenge) {
    // The query decodes to " Awa " (%20 and + are both blanks), which becomes "awa" once trimmed
    // and lower-cased. The challenge is 64 characters long.
    const auto found = call(handle_salt, Json::object(), "", "identifiant=%20Awa+");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(body_of(found), (Json{{"ok", true},
                                    {"sel_hex", "sel-awa"},
                                    {"a_mot_de_passe", true},
                                    {"premier_acces", false},
                                    {"challenge", std::string(60, 'a') + "1001"}}));
    EXPECT_EQ(body_of(call(handle_salt, Json::object(), "", "identifiant=neuf"))["premier_acces"], true);
    // A revoked account is told so here already and gets neither salt nor challenge.
    const auto revoked = call(handle_salt, Json::object(), "", "identifiant=parti");
    EXPECT_EQ(revoked.status, 403);
    EXPECT_EQ(body_of(revoked)["erreur"], "Ce compte a été révoqué par le Propriétaire.");
}

TEST_F(LanSignIn, AccentedIdentifiersMatchWhateverTheirCase) {
    state.comptes.push_back(talvek::testing::account("élodie", "operateur"));
    // %C3%89 is the UTF-8 form of "É". The query must be decoded before it is lower-cased, and the
    // lower-casing must know letters beyond ASCII, or "ÉLODIE" would not find "élodie".
    EXPECT_EQ(call(handle_salt, Json::object(), "", "identifiant=%C3%89LODIE").status, 200);
}

// Gives the fields that differ from a valid invitation, then the answer and the statut the
// invitation must have afterwards.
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
    // A valid invitation for awa; update then replaces just the keys named by the row and leaves
    // the others.
    Json invitation{{"code", "123456"}, {"identifiant", "Awa"}, {"collaborateur_id", "id-awa"}, {"statut", "active"}};
    invitation.update(c.invitation);
    state.invitations = Json::array({invitation});
    // The blanks around the code check that it is trimmed before the search.
    const auto response = call(handle_join, {{"code", " 123456 "}});
    EXPECT_EQ(response.status, c.status);
    if (!c.erreur.empty()) {
        EXPECT_EQ(body_of(response)["erreur"], c.erreur);
    }
    EXPECT_EQ(state.invitations[0]["statut"], c.statut_after);
}

// A successful join only reserves the invitation, so it can be joined again until a sign-in uses
// it. Expiry is written into statut, whereas an absent or revoked account leaves the invitation
// active. The NoAccount row replaces both the id and the identifier because the identifier alone
// is enough to find an account. In UnknownCode it is the stored code that changes; the request
// still sends 123456.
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
    // Neither invitation has a statut or an account id. The first is found by its identifier
    // whatever the case, and without expire_le_ms it does not expire.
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
    // The first attempt turns the statut into "expiree". The second one starts from that statut
    // and must still give the same explanation.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto expired = call(handle_join, {{"code", "222222"}});
        EXPECT_EQ(expired.status, 400);
        EXPECT_EQ(body_of(expired)["erreur"],
                  "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
    }
}

TEST_F(LanSignIn, AnUnknownIdentifierGetsAStableDecoySaltShapedLikeARealOne) {
    // The fixture's own salts are short texts, so awa gets one of 32 characters to compare the
    // decoy with.
    state.comptes[0]["sel_hex"] = std::string(32, 'c');
    const Json real = body_of(call(handle_salt, Json::object(), "", "identifiant=awa"));
    const Json decoy = body_of(call(handle_salt, Json::object(), "", "identifiant=personne"));
    EXPECT_EQ(decoy["sel_hex"].get<std::string>().size(), 32u);
    // The same identifier gets the same salt on each request and another identifier a different
    // one. A salt drawn at random each time would show at the second request that the account does
    // not exist.
    EXPECT_EQ(decoy["sel_hex"], body_of(call(handle_salt, Json::object(), "", "identifiant=personne"))["sel_hex"]);
    EXPECT_NE(decoy["sel_hex"], body_of(call(handle_salt, Json::object(), "", "identifiant=personne2"))["sel_hex"]);
    // The other fields must match too, and an unknown identifier also receives a challenge, so
    // nothing in the answer sets it apart.
    for (const char* field : {"ok", "a_mot_de_passe", "premier_acces"}) EXPECT_EQ(decoy[field], real[field]) << field;
    EXPECT_EQ(decoy["challenge"].get<std::string>().size(), 64u);
}

TEST_F(LanSignIn, TheOwnerAndAccountsWithoutPasswordNeverSignInFromTheNetwork) {
    // An empty password hash makes an account that has only a PIN.
    state.comptes.push_back(talvek::testing::account("pinseul", "operateur", {{"mot_de_passe_hash_hex", ""}}));
    const std::string owner =
        "Le compte Propriétaire travaille sur l'appareil maître : il ne se connecte pas par le Wi-Fi.";
    const std::string pin_only =
        "Ce compte n'a pas de mot de passe : il ne se connecte pas par le Wi-Fi. Le "
        "Propriétaire peut lui en définir un.";
    for (const auto& [who, text] :
         {std::pair{std::string("owner"), owner}, std::pair{std::string("pinseul"), pin_only}}) {
        // The salt request is refused too, so the challenge for the sign-in below cannot come from
        // it and is issued directly into the state.
        const auto salt = call(handle_salt, Json::object(), "", "identifiant=" + who);
        EXPECT_EQ(salt.status, 403) << who;
        EXPECT_EQ(body_of(salt)["erreur"], text);
        // Even with a valid challenge and the right PIN.
        const std::string challenge(64, 'e');
        state.challenges.issue(challenge, who, now);
        const auto login = call(handle_login, {{"identifiant", who},
                                               {"challenge", challenge},
                                               {"preuve_pin", talvek::lan::sign_in_proof("pin-" + who, challenge)},
                                               {"preuve_mdp", talvek::lan::sign_in_proof("", challenge)}});
        // 403 and not 401: the kind of account decides, with the same text as for the salt,
        // whatever the proofs are worth.
        EXPECT_EQ(login.status, 403) << who;
        EXPECT_EQ(body_of(login)["erreur"], text);
    }
    EXPECT_TRUE(state.sessions.empty());
}

struct LoginCase {
    std::string name;
    std::string identifiant;
    std::string pin_hash;
    std::string password_hash;
    int status;
    std::string erreur;
};

// Each row is one sign-in on a fresh state, so no failure from another row counts towards the
// limit on attempts.
class LanLoginRefusal : public ::testing::TestWithParam<LoginCase>, protected talvek::testing::LanFixture {};

TEST_P(LanLoginRefusal, OpensNoSession) {
    const LoginCase& c = GetParam();
    // login_body turns the hashes of the row into proofs for a challenge of that identifier, so
    // only the hashes can be wrong here, not the protocol.
    const auto response = call(handle_login, login_body(c.identifiant, c.pin_hash, c.password_hash));
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(body_of(response)["erreur"], c.erreur);
    EXPECT_TRUE(state.sessions.empty());
    EXPECT_FALSE(state.accounts_changed);
}

// Whatever was wrong, a guesser learns only that something was.
const std::string k_wrong = "Identifiant, code PIN ou mot de passe incorrect.";

// An unknown identifier, a wrong PIN, a wrong password and empty values all get the same status
// and text. The revoked account sends its right hashes and is refused with 403 because of its
// state.
INSTANTIATE_TEST_SUITE_P(Cases, LanLoginRefusal,
                         ::testing::Values(LoginCase{"UnknownIdentifier", "x", "pin-x", "mdp-x", 401, k_wrong},
                                           LoginCase{"WrongPin", "awa", "pin-awb", "mdp-awa", 401, k_wrong},
                                           LoginCase{"WrongPassword", "awa", "pin-awa", "mdp-x", 401, k_wrong},
                                           LoginCase{"BothWrong", "awa", "x", "y", 401, k_wrong},
                                           LoginCase{"EmptyHashes", "awa", "", "", 401, k_wrong},
                                           LoginCase{"RevokedAccount", "parti", "pin-parti", "mdp-parti", 403,
                                                     "Ce compte collaborateur a été révoqué par le Propriétaire."}),
                         [](const auto& info) { return info.param.name; });

// Fields laid over a valid sign-in of awa, so that each row breaks one aspect of it.
struct ProofCase {
    std::string name;
    Json overrides;
};

class LanLoginProof : public ::testing::TestWithParam<ProofCase>, protected talvek::testing::LanFixture {};

TEST_P(LanLoginProof, IsRefusedWithoutAFreshChallengeAndTheProofsOfIt) {
    Json body = login_body("awa", "pin-awa", "mdp-awa");
    // The body would be accepted as it stands; the refusal therefore comes from the replaced
    // fields alone.
    body.update(GetParam().overrides);
    const auto response = call(handle_login, body);
    EXPECT_EQ(response.status, 401);
    EXPECT_TRUE(state.sessions.empty());
}

// The first two rows send the stored hashes, once in the proof fields and once under their own
// names: knowing a hash is not enough, it has to be combined with the challenge. The last row
// keeps the valid challenge and the right password proof but computes the PIN proof from another
// challenge.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanLoginProof,
    ::testing::Values(ProofCase{"StoredHashesInsteadOfProofs", {{"preuve_pin", "pin-awa"}, {"preuve_mdp", "mdp-awa"}}},
                      ProofCase{"OldHashFieldsAlone",
                                {{"preuve_pin", ""},
                                 {"preuve_mdp", ""},
                                 {"pin_hash_hex", "pin-awa"},
                                 {"mot_de_passe_hash_hex", "mdp-awa"}}},
                      ProofCase{"NoChallenge", {{"challenge", ""}}},
                      ProofCase{"ChallengeNeverIssued", {{"challenge", std::string(64, 'f')}}},
                      ProofCase{"ProofsOfAnotherChallenge",
                                {{"preuve_pin", talvek::lan::sign_in_proof("pin-awa", std::string(64, 'f'))}}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LanSignIn, ASignInSentTwiceIsRefusedTheSecondTime) {
    // Kept in a variable so that the second call sends the very same challenge and proofs. The
    // first call used the challenge up, hence a text of its own that asks to start again.
    const Json body = login_body("awa", "pin-awa", "mdp-awa");
    EXPECT_EQ(call(handle_login, body).status, 200);
    const auto replayed = call(handle_login, body);
    EXPECT_EQ(replayed.status, 401);
    EXPECT_EQ(body_of(replayed)["erreur"], "Défi de connexion expiré ou déjà utilisé : recommencez la connexion.");
    EXPECT_EQ(state.sessions.size(), 1u);
}

TEST_F(LanSignIn, AChallengeServesOneIdentifierForTwoMinutesAndAFailureSpendsIt) {
    // The hashes are those of awa but the challenge was issued to gest, so only the link between
    // challenge and identifier can cause the refusal.
    Json other = login_body("gest", "pin-awa", "mdp-awa");
    other["identifiant"] = "awa";  // a challenge asked for under another name
    EXPECT_EQ(call(handle_login, other).status, 401);

    const Json late = login_body("awa", "pin-awa", "mdp-awa");
    // Two minutes to the millisecond are already too late.
    now += 120000;
    EXPECT_EQ(call(handle_login, late).status, 401);

    Json wrong = login_body("awa", "pin-awa", "mdp-awa");
    // Copied before the PIN proof is spoiled, so both bodies carry the same challenge. The wrong
    // one spends it, and the right proofs then come too late.
    const Json right = wrong;
    wrong["preuve_pin"] = talvek::lan::sign_in_proof("pin-x", wrong["challenge"].get<std::string>());
    EXPECT_EQ(call(handle_login, wrong).status, 401);
    EXPECT_EQ(call(handle_login, right).status, 401);  // same challenge, now spent
    now += 119999;
    // At most four failures stand against awa by now, below the ten that are free, so this sign-in
    // is not held back.
    EXPECT_EQ(call(handle_login, login_body("awa", "pin-awa", "mdp-awa")).status, 200);
}

TEST_F(LanSignIn, KeptChallengesAreBounded) {
    // Asks for ten more challenges than the state may keep, none of which is ever used.
    for (std::size_t i = 0; i < talvek::lan::SignInChallenges::k_max_kept + 10; ++i) {
        call(handle_salt, Json::object(), "", "identifiant=awa");
    }
    EXPECT_EQ(state.challenges.size(), talvek::lan::SignInChallenges::k_max_kept);
    // The newest challenge must still work: at the limit an older one has to make room, or else
    // salt requests alone could keep everyone out.
    EXPECT_EQ(call(handle_login, login_body("awa", "pin-awa", "mdp-awa")).status, 200);
}

TEST_F(LanSignIn, SignInOpensASessionAndAnswersThePublicAccount) {
    state.invitations = Json::array({{{"code", "123456"}, {"statut", "reservee"}}});
    // The device label has 81 characters, 79 of "x" and two of "é". It is cut to 80 characters,
    // not bytes, so one whole "é" remains and no letter is split.
    Json body = login_body("awa", "pin-awa", "mdp-awa",
                           {{"code_invite", " 123456 "}, {"device_label", std::string(79, 'x') + "éé"}});
    // Changed after the challenge was issued to "awa": the sign-in has to bring the identifier to
    // the same form before it looks up the challenge and the account.
    body["identifiant"] = " AWA ";
    const auto response = call(handle_login, body);
    ASSERT_EQ(response.status, 200);
    const Json answer = body_of(response);
    EXPECT_EQ(answer["token"].get<std::string>().size(), 64u);
    // The three secrets must not leave the host, even towards the account they belong to.
    EXPECT_FALSE(answer["compte"].contains("pin_hash_hex"));
    EXPECT_FALSE(answer["compte"].contains("sel_hex"));
    EXPECT_FALSE(answer["compte"].contains("mot_de_passe_hash_hex"));
    EXPECT_EQ(answer["compte"]["identifiant"], "awa");
    // A sign-in that names its invitation uses it up, so the code cannot be joined again.
    EXPECT_EQ(state.invitations[0]["statut"], "consommee");
    ASSERT_EQ(state.sessions.size(), 1u);
    // The whole record is compared. The session ends 86400000 ms after it was opened, which is 24
    // hours, and the token is the one given in the answer.
    EXPECT_EQ(state.sessions[0], (Json{{"token", answer["token"]},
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
    // The account has no role, so the session takes the default one and later checks find a role
    // to work with.
    EXPECT_EQ(state.sessions[0]["role"], "operateur");
    EXPECT_EQ(state.sessions[0]["device_label"], "Appareil collaborateur");
}

TEST_F(LanSignIn, FirstAccessReplacesTheSecretsUntilThePull) {
    // The new PIN hash is left out, so the sign-in is refused although the temporary secrets are
    // right. At a first access all three new values are needed together.
    const auto refused = call(handle_login, login_body("neuf", "pin-neuf", "mdp-neuf",
                                                       {{"nouveau_sel_hex", "s2"}, {"nouveau_mdp_hash_hex", "m2"}}));
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(body_of(refused)["erreur"],
              "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
              "nouveau PIN à 6 chiffres.");
    const auto response =
        call(handle_login,
             login_body("neuf", "pin-neuf", "mdp-neuf",
                        {{"nouveau_sel_hex", "s2"}, {"nouveau_pin_hash_hex", "p2"}, {"nouveau_mdp_hash_hex", "m2"}}));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(body_of(response)["compte"]["premier_acces"], false);
    // Position 6 is the account "neuf". Its three secrets are replaced together, because a new
    // salt beside an old hash would make the account unusable.
    const Json& stored = state.comptes[6];
    EXPECT_EQ(stored["sel_hex"], "s2");
    EXPECT_EQ(stored["pin_hash_hex"], "p2");
    EXPECT_EQ(stored["mot_de_passe_hash_hex"], "m2");
    // Marks the accounts as changed, so that the new secrets can reach the main device with a
    // pull.
    EXPECT_TRUE(state.accounts_changed);
}

TEST_F(LanSignIn, SignOutRevokesTheSessionAndWritesNothingForAnUnknownToken) {
    const std::string token = sign_in("awa");
    // The sign-in has just written the file. Removing it makes its later presence a sign that
    // something was written again.
    std::filesystem::remove(state_file());
    // An unknown or empty token gets 200 like a valid one, but touches no session and so causes no
    // write.
    EXPECT_EQ(call(handle_logout, Json::object(), "inconnu").status, 200);
    EXPECT_EQ(call(handle_logout, Json::object(), "").status, 200);
    EXPECT_FALSE(std::filesystem::exists(state_file()));
    EXPECT_EQ(body_of(call(handle_logout, Json::object(), token)), (Json{{"ok", true}}));
    EXPECT_EQ(state.sessions[0]["revoquee"], true);
    EXPECT_TRUE(std::filesystem::exists(state_file()));
    EXPECT_EQ(body_of(call(handle_snapshot, Json::object(), token))["erreur"], "Session révoquée par le Propriétaire.");
}

TEST_F(LanSignIn, TenFailuresAreFreeThenTheRightPersonWaitsAtMost37Minutes) {
    // Ten wrong attempts are all judged and answered with 401; the next is held back with 403
    // before its proofs matter.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(call(handle_login, login_body("awa", "faux", "faux")).status, 401) << i;
    const auto blocked = call(handle_login, login_body("awa", "pin-awa", "mdp-awa"), "", "", "10.0.0.8");
    EXPECT_EQ(blocked.status, 403);  // another device: same identifier
    EXPECT_EQ(body_of(blocked)["erreur"], "Trop de tentatives de connexion échouées. Réessayez dans 37 min.");
    // The wait runs from the last failure, and the blocked attempt in between did not extend it.
    // One second before the end the text changes from minutes to seconds.
    now += talvek::lan::LoginThrottle::k_spacing_ms - 1000;
    EXPECT_EQ(body_of(call(handle_login, login_body("awa", "pin-awa", "mdp-awa")))["erreur"],
              "Trop de tentatives de connexion échouées. Réessayez dans 1 s.");
    now += 1000;
    EXPECT_EQ(call(handle_login, login_body("awa", "pin-awa", "mdp-awa"), "", "", "10.0.0.8").status, 200);
    // The success clears the identifier.
    EXPECT_EQ(call(handle_login, login_body("awa", "faux", "faux"), "", "", "10.0.0.8").status, 401);
    // One failure since the success does not block. Had the ten earlier ones still counted, this
    // sign-in would get 403.
    EXPECT_EQ(call(handle_login, login_body("awa", "pin-awa", "mdp-awa"), "", "", "10.0.0.8").status, 200);
}

// The best a guesser can do: try whenever the server allows it, from one address or from a new
// address each time. No 24-hour window may hold more than 50 failures for the identifier.
TEST_F(LanSignIn, TheBestGuessingScheduleStaysWithinFiftyAttemptsADay) {
    // Both ways are needed: a fixed address meets the limits on address and identifier, while a
    // changing address leaves only the one on the identifier.
    for (const bool new_address_each_time : {false, true}) {
        // Starts the second round without the failures of the first. The clock is not set back and
        // simply runs on.
        state.login_throttle = {};
        std::vector<std::uint64_t> failures;
        const std::uint64_t start = now;
        int address = 0;
        while (now < start + 3 * talvek::lan::LoginThrottle::k_window_ms) {
            const std::string peer = "10.1." + std::to_string(new_address_each_time ? ++address : 0) + ".1";
            const auto answer = call(handle_login, login_body("gest", "faux", "faux"), "", "", peer);
            // 401 means the guess was really judged; 403 means it was held back and taught
            // nothing, so it is not counted.
            if (answer.status == 401) failures.push_back(now);
            now += 10000;
        }
        // Makes sure that the loop below has something to compare: with 50 failures or fewer it
        // would pass without a check.
        ASSERT_GT(failures.size(), 50u);
        // Compares each failure with the one 50 places earlier, 51 failures in all. For i = 50
        // these are the first and the fifty-first: if less than one window lay between them, that
        // window would hold more than fifty.
        for (std::size_t i = 50; i < failures.size(); ++i) {
            EXPECT_GE(failures[i] - failures[i - 50], talvek::lan::LoginThrottle::k_window_ms) << i;
        }
        // Guessing from one address holds that address back for every identifier.
        if (!new_address_each_time) {
            // The identifier is another one and its proofs are right, so only the address can
            // explain the refusal.
            EXPECT_EQ(call(handle_login, login_body("awa", "pin-awa", "mdp-awa"), "", "", "10.1.0.1").status, 403);
        }
    }
}

TEST_F(LanSignIn, UnknownIdentifiersAreThrottledLikeKnownOnes) {
    // Each attempt comes from a new address, so the refusal that follows can only come from the
    // identifier. If unknown names were not slowed down, the difference would show which accounts
    // exist.
    for (int i = 0; i < 10; ++i)
        call(handle_login, login_body("personne", "a", "b"), "", "", "10.2.0." + std::to_string(i));
    EXPECT_EQ(call(handle_login, login_body("personne", "a", "b"), "", "", "10.3.0.1").status, 403);
}

TEST_F(LanSignIn, JoiningWithUnknownCodesIsThrottledPerAddress) {
    state.invitations = Json::array({{{"code", "123456"}, {"identifiant", "awa"}, {"statut", "active"}}});
    // The codes run from 100000 to 100009 and none is the valid one. After these ten the right
    // code is refused as well from that address, while another address can still join.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(call(handle_join, {{"code", std::to_string(100000 + i)}}).status, 404);
    EXPECT_EQ(call(handle_join, {{"code", "123456"}}).status, 403);
    EXPECT_EQ(call(handle_join, {{"code", "123456"}}, "", "", "10.0.0.99").status, 200);
}

TEST_F(LanSignIn, ThePullReportsFailuresPerIdentifierOnceThenForgetsThem) {
    call(handle_login, login_body("awa", "faux", "faux"));
    call(handle_login, login_body("awa", "faux", "faux"));
    call(handle_login, login_body("personne", "faux", "faux"));
    // A successful sign-in adds nothing to the report, so gest is absent from it below.
    sign_in("gest");
    // Failures are counted by identifier, unknown ones included. The pull hands the counts over
    // and clears them, so the second pull reports none.
    EXPECT_EQ(talvek::lan::pull_mutations(state, env)["echecs_connexion"], (Json{{"awa", 2}, {"personne", 1}}));
    EXPECT_EQ(talvek::lan::pull_mutations(state, env)["echecs_connexion"], Json::object());
}

}  // namespace

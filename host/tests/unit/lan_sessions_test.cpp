/*
 * Follows a session from sign-in to its end, and the shared state from memory to disk and back.
 * Time is the fixture's now, which tests move forward by hand, so limits are checked to the
 * millisecond. Three fixtures build on each other: the first reads session errors, the second adds
 * a signed-in collaborator who sends changes, the third adds the state file and a simulated
 * restart. Snapshots bring the main device's data in, pulls hand the collaborators' changes out,
 * and the revision counts changes and snapshots but not pulls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lan/lan_handlers.hpp"
#include "lan/lan_operations.hpp"
#include "lan/sessions.hpp"
#include "lan/state_file.hpp"
#include "lan_fixture.hpp"

namespace {

using talvek::lan::handle_mutate;
using talvek::lan::handle_snapshot;
using talvek::testing::Json;
using talvek::testing::tables_of;

constexpr const char* k_projects = "projets_conventions_ong";

class LanSessions : public ::testing::Test, protected talvek::testing::LanFixture {
protected:
    // Gives an empty string when the request is accepted, since the answer then has no erreur. An
    // accepted request also counts as activity and pushes back the inactivity limit.
    std::string snapshot_error(const std::string& token) {
        return body_of(call(handle_snapshot, Json::object(), token)).value("erreur", "");
    }
};

TEST_F(LanSessions, RequestsWithoutAValidTokenAreRefused) {
    EXPECT_EQ(call(handle_snapshot).status, 401);
    EXPECT_EQ(snapshot_error(""), "Jeton de session manquant.");
    // Right length, but never issued.
    EXPECT_EQ(snapshot_error(std::string(64, 'f')), "Session inconnue ou expirée.");
    const std::string token = sign_in("awa");
    // The first 63 characters of a valid token: only the whole token may match.
    EXPECT_EQ(snapshot_error(token.substr(0, 63)), "Session inconnue ou expirée.");
}

TEST_F(LanSessions, InactivityOfMoreThanFiveMinutesEndsTheSession) {
    const std::string token = sign_in("awa");
    // The accepted request at exactly 300000 ms renews the activity time, so the next 300001 ms
    // are counted from that request and not from the sign-in.
    now += 300000;
    EXPECT_EQ(call(handle_snapshot, Json::object(), token).status, 200);  // exactly five minutes: still active
    now += 300001;
    EXPECT_EQ(snapshot_error(token), "Session expirée après 5 minutes d'inactivité.");
    // The first refusal marked the session as revoked, so the second one gives the text for a
    // revoked session instead of the one for inactivity.
    EXPECT_EQ(snapshot_error(token), "Session révoquée par le Propriétaire.");
}

TEST_F(LanSessions, ASessionEndsAfterTwentyFourHoursWhateverItsActivity) {
    const std::string token = sign_in("awa");
    // 360 steps of 240000 ms make 86400000 ms, exactly 24 hours, and each step stays under the
    // five-minute limit. The last request of the loop falls on the limit itself and is still
    // accepted; one millisecond more ends the session.
    for (int i = 0; i < 24 * 15; ++i) {
        now += 240000;
        ASSERT_EQ(call(handle_snapshot, Json::object(), token).status, 200) << i;
    }
    now += 1;
    EXPECT_EQ(snapshot_error(token), "Session expirée (durée maximale de 24 heures atteinte).");
    EXPECT_EQ(state.sessions[0]["revoquee"], true);
}

TEST_F(LanSessions, AccountRemovedOrRevokedOnTheMainDevice) {
    const std::string removed = sign_in("awa");
    const std::string revoked = sign_in("gest");
    // Removing awa moves gest to position 0, so the next line deactivates gest. The sessions keep
    // their own order: 0 is awa, 1 is gest.
    state.comptes.erase(0);
    state.comptes[0]["actif"] = false;
    EXPECT_EQ(snapshot_error(removed), "Compte collaborateur introuvable.");
    EXPECT_EQ(state.sessions[0]["revoquee"], false);  // not marked: the account may come back
    EXPECT_EQ(snapshot_error(revoked), "Ce compte a été révoqué par le Propriétaire.");
    EXPECT_EQ(state.sessions[1]["revoquee"], true);
}

TEST_F(LanSessions, SnapshotsRevokeTheSessionsOfRemovedAndDeactivatedAccounts) {
    sign_in("awa");
    sign_in("gest");
    sign_in("lect");
    // Works on a copy, so the accounts in the state change only through the snapshot.
    Json comptes = state.comptes;
    comptes.erase(0);             // awa removed
    comptes[0]["actif"] = "oui";  // gest: not exactly true
    talvek::lan::apply_snapshot(state, {{"comptes", comptes}});
    // The snapshot itself revokes the sessions: none of the three has to send a request first. An
    // account counts as active only when actif is exactly the boolean true, so the text "oui" ends
    // the session of gest.
    EXPECT_EQ(state.sessions[0]["revoquee"], true);
    EXPECT_EQ(state.sessions[1]["revoquee"], true);
    EXPECT_EQ(state.sessions[2]["revoquee"], false);
    EXPECT_EQ(talvek::lan::server_status(state, true, now)["sessions"].size(), 1u);
}

TEST_F(LanSessions, SnapshotAnswerCarriesNoAccountsInvitationsOrSessions) {
    // Puts an invitation into the state so that its absence from the answer means something.
    state.invitations = Json::array({{{"code", "123456"}}});
    const std::string token = sign_in("lect");
    const Json body = body_of(call(handle_snapshot, Json::object(), token));
    // The whole body is compared, so a new key in the answer fails here until it is added on
    // purpose. The revision is still 1 because a sign-in does not count as a change.
    EXPECT_EQ(body, (Json{{"ok", true},
                          {"revision", 1},
                          {"serie", state.serie},
                          {"structure", Json::object()},
                          {"compte", talvek::lan::public_account(state.comptes[2])},
                          {"tables", Json::object()},
                          {"tombstones", Json::array()}}));
}

// Signs gest in before each test, so the state already holds one session at position 0 and the
// revision is still 1.
class LanSnapshotsAndPulls : public LanSessions {
protected:
    LanSnapshotsAndPulls() { token = sign_in("gest"); }

    // ASSERT leaves only this helper, not the test that calls it: after a failed upsert the test
    // goes on and may report further errors.
    void upsert(const std::string& op, const std::string& id) {
        ASSERT_EQ(call(handle_mutate,
                       {{"op_uuid", op}, {"type", "upsert"}, {"table", k_projects}, {"record", {{"id", id}}}}, token)
                      .status,
                  200);
    }

    std::string token;
};

TEST_F(LanSnapshotsAndPulls, PullHandsOverTheChangesOnceOldestFirst) {
    upsert("op-1", "a");
    upsert("op-2", "b");
    const Json first = talvek::lan::pull_mutations(state, env);
    ASSERT_EQ(first["mutations"].size(), 2u);
    EXPECT_EQ(first["mutations"][0]["op_uuid"], "op-1");
    EXPECT_EQ(first["mutations"][1]["op_uuid"], "op-2");
    // Starts at 1 and rises by one for each of the two changes.
    EXPECT_EQ(first["revision"], 3);
    EXPECT_EQ(first["sessions"].size(), 1u);
    // The first pull emptied the list, so a change is handed over once. The account and invitation
    // updates are null, not empty lists, when nothing in them changed. Pulling leaves the revision
    // at 3.
    const Json second = talvek::lan::pull_mutations(state, env);
    EXPECT_EQ(second["mutations"], Json::array());
    EXPECT_TRUE(second["comptes_maj"].is_null());
    EXPECT_TRUE(second["invitations_maj"].is_null());
    EXPECT_EQ(state.revision, 3u);
}

TEST_F(LanSnapshotsAndPulls, ASnapshotPublishedBeforeThePullStillShowsThePendingChanges) {
    upsert("op-1", "a");
    ASSERT_EQ(
        call(handle_mutate, {{"op_uuid", "op-2"}, {"type", "delete"}, {"table", k_projects}, {"id", "old"}}, token)
            .status,
        200);
    // The main device publishes data from before it pulled: "old" is still there and "a" is
    // outdated. The pending changes are applied on top again, otherwise the collaborator's work
    // would vanish from view until the next pull and snapshot.
    talvek::lan::apply_snapshot(
        state, {{"tables", {{k_projects, Json::array({{{"id", "old"}}, {{"id", "a"}, {"v", "stale"}}})}}}});
    EXPECT_EQ(tables_of(state)[k_projects], Json::array({state.pending_mutations[0]["record"]}));
    // 1 at the start, one for each of the two changes and one for the snapshot.
    EXPECT_EQ(state.revision, 4u);
}

TEST_F(LanSnapshotsAndPulls, SnapshotFieldsOfAnotherTypeAreIgnored) {
    // Every field but app_version has the wrong type. Each is judged by itself, so the good one is
    // taken, the others keep their former value, and the snapshot still raises the revision to 2.
    talvek::lan::apply_snapshot(state, {{"app_nom", 3},
                                        {"structure", "x"},
                                        {"comptes", {{"a", 1}}},
                                        {"tables", Json::array()},
                                        {"tombstones", "x"},
                                        {"app_version", "2.1.0"}});
    EXPECT_EQ(state.app_nom, talvek::k_product_name);
    EXPECT_EQ(state.app_version, "2.1.0");
    EXPECT_EQ(state.comptes.size(), 8u);
    EXPECT_EQ(tables_of(state), Json::object());
    EXPECT_TRUE(state.published.tombstones().is_array());
    EXPECT_EQ(state.revision, 2u);
}

TEST_F(LanSnapshotsAndPulls, RevokeEndsTheSessionAtOnce) {
    talvek::lan::revoke_session(state, env, token);
    EXPECT_EQ(snapshot_error(token), "Session révoquée par le Propriétaire.");
    // An empty token is accepted without an error. The status below then lists no session, as
    // revoked ones are left out, and the revision stays at 1.
    talvek::lan::revoke_session(state, env, "");
    EXPECT_EQ(talvek::lan::server_status(state, false, now), (Json{{"actif", false},
                                                                   {"ip", "127.0.0.1"},
                                                                   {"port", 47820},
                                                                   {"url_base", ""},
                                                                   {"sessions", Json::array()},
                                                                   {"revision", 1}}));
}

// Adds the state file on disk, reading it both as raw JSON and through a second LanState that
// loads it as a new host would.
class LanStateFile : public LanSnapshotsAndPulls {
protected:
    Json file() { return Json::parse(talvek::testing::read_file(state_file())); }

    // The same data folder read by a host started again.
    talvek::LanState restarted() {
        talvek::LanState fresh;
        // The snapshot comes before the load because the package identifier it brings decides the
        // folder of the file. The table is published empty, so a row found in it after the load
        // can only come from the pending changes in the file.
        talvek::lan::apply_snapshot(fresh, {{"identifiant_paquet", state.identifiant_paquet},
                                            {"comptes", state.comptes},
                                            {"tables", {{k_projects, Json::array()}}}});
        talvek::lan::load_state_file(fresh, env);
        return fresh;
    }
};

TEST_F(LanStateFile, IsWrittenWholeAndForTheOwnerOnly) {
    upsert("op-1", "a");
    struct stat info {};
    ASSERT_EQ(::stat(state_file().c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& folder : {state_file().parent_path(), state_file().parent_path().parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // Counts the entries of the folder: the state file must be the only one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state_file().parent_path()),
                            std::filesystem::directory_iterator()),
              1);  // no temporary file left behind
    const Json content = file();
    EXPECT_EQ(content["sessions"], state.sessions);
    EXPECT_EQ(content["applied_op_uuids"], Json::array({"op-1"}));
    EXPECT_EQ(content["revision"], 2);
}

TEST_F(LanStateFile, GoesUnderTheCleanedPackageIdentifier) {
    // The identifier comes by snapshot and must be set before the change, as the change is what
    // writes the file.
    talvek::lan::apply_snapshot(state, {{"identifiant_paquet", "com.talvek.ombrel"}});
    upsert("op-1", "a");
    EXPECT_TRUE(std::filesystem::exists(data.path() / "TALVEK" / "com.talvek.ombrel" / "wifi_state.json"));
}

TEST_F(LanStateFile, PendingChangesSurviveARestartUntilPulled) {
    upsert("op-1", "a");
    talvek::LanState fresh = restarted();
    ASSERT_EQ(fresh.pending_mutations.size(), 1u);
    EXPECT_EQ(tables_of(fresh)[k_projects].size(), 1u);  // the restarted server shows it too
    EXPECT_EQ(fresh.applied_operations, std::vector<std::string>{"op-1"});
    EXPECT_EQ(fresh.revision, 2u);

    // The pull has to reach the file too. If the file kept the changes, the next restart would
    // hand them over a second time.
    pull();
    EXPECT_TRUE(restarted().pending_mutations.empty());  // pulled changes do not come back
}

TEST_F(LanStateFile, ARestartKeepsOnlyTheSessionsStillValid) {
    const std::string kept = token;
    const std::string signed_out = sign_in("awa");
    // A signed-out session is revoked, so the restart drops it whatever its age.
    call(talvek::lan::handle_logout, Json::object(), signed_out);
    // The session opened by the fixture is now 86399999 ms old. The 2 ms added after the save
    // bring it to 86400001, one past 24 hours, while the new session of gest is only 2 ms old and
    // is the one that stays.
    now += 86400000 - 1;
    sign_in("gest");  // saves the file with the three sessions
    now += 2;
    const talvek::LanState fresh = restarted();
    ASSERT_EQ(fresh.sessions.size(), 1u);
    EXPECT_EQ(fresh.sessions[0]["identifiant"], "gest");
}

TEST_F(LanStateFile, AnUnreadableFileChangesNothing) {
    upsert("op-1", "a");
    // Opening the stream empties the file first, so the session and the operation saved before are
    // gone. The load must cope with the broken text and leave the fresh state without either.
    std::ofstream(state_file()) << "{pas du json";
    const talvek::LanState fresh = restarted();
    EXPECT_TRUE(fresh.sessions.empty());
    EXPECT_TRUE(fresh.applied_operations.empty());
}

}  // namespace

namespace {

TEST_F(LanStateFile, AnUnknownIdentifiersDecoySaltOutlivesARestartAsARealAccountsSaltDoes) {
    // Asks the given state for a salt, so the same question can go to the running host and to the
    // restarted one. keep_state_file writes what the handler staged, which is how a decoy secret
    // made for this answer reaches the disk.
    auto salt_of = [this](talvek::LanState& of, const std::string& identifier) {
        // The input holds views: the query must outlive it.
        const std::string query = "identifiant=" + identifier;
        const talvek::lan::RouteInput input{Json::object(), "", query, "10.0.0.7"};
        const auto response = talvek::lan::keep_state_file(*of.state_writer, talvek::lan::handle_salt(of, env, input));
        return body_of(response).value("sel_hex", "");
    };
    const std::string before = salt_of(state, "personne");
    ASSERT_FALSE(state.decoy_secret.empty());
    EXPECT_EQ(file()["decoy_secret"], state.decoy_secret);
    // The decoy salt depends on the secret, so the restarted host must load the same one. With a
    // new secret the salt of "personne" would change while the salt of "gest" stayed, which would
    // tell unknown identifiers from real ones.
    talvek::LanState fresh = restarted();
    EXPECT_EQ(salt_of(fresh, "personne"), before);
    EXPECT_EQ(salt_of(fresh, "gest"), salt_of(state, "gest"));
}

TEST_F(LanStateFile, AFileWithoutADecoySecretGetsOneAtTheStart) {
    // Nothing has been written yet, so the folders have to be made by hand before the file.
    std::filesystem::create_directories(state_file().parent_path());
    std::ofstream(state_file()) << R"({"sessions": [], "revision": 7})";
    talvek::LanState fresh;
    ASSERT_TRUE(talvek::lan::load_state_file(fresh, env));  // to be written again
    // The load makes the secret itself and keeps the rest of the file, here revision 7. Its result
    // is true because the secret exists only in memory until the caller writes the file.
    EXPECT_EQ(fresh.decoy_secret.size(), 64u);
    EXPECT_EQ(fresh.revision, 7u);
    // Writing takes two steps: the content is staged from the state, then the writer keeps it on
    // disk.
    fresh.state_writer->keep(talvek::lan::stage_state_file(fresh, env));
    EXPECT_EQ(file()["decoy_secret"], fresh.decoy_secret);
    talvek::LanState again;
    EXPECT_FALSE(talvek::lan::load_state_file(again, env));  // kept: nothing new to write
    EXPECT_EQ(again.decoy_secret, fresh.decoy_secret);
}

TEST_F(LanStateFile, ItsFoldersAreTheOwnersOnly) {
    // The first change creates both folders, so their modes are those given by the server and not
    // by the test.
    upsert("op-1", "a");
    for (const auto& folder : {state_file().parent_path(), state_file().parent_path().parent_path()}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

}  // namespace

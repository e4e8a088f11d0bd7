#include "lan/lan_operations.hpp"

#include <utility>

#include "lan/json_fields.hpp"
#include "lan/lan_tables.hpp"
#include "lan/sessions.hpp"
#include "lan/state_file.hpp"

namespace talvek::lan {
namespace {

bool account_is_active(const LanState& state, const Json& session) {
    const auto id = session.find("compte_id");
    if (id == session.end()) return false;
    for (const Json& account : state.comptes) {
        if (account.is_object() && account.contains("id") && account["id"] == *id) {
            return is_true_field(account, "actif");
        }
    }
    return false;
}

}  // namespace

SnapshotCache prepare_snapshot_cache(const Json& snapshot) {
    SnapshotCache cache;
    if (const Json* tables = field_of_type(snapshot, "tables", Json::value_t::object)) cache.prepare(*tables);
    return cache;
}

void apply_snapshot(LanState& state, Json&& snapshot, SnapshotCache* prepared) {
    if (!snapshot.is_object()) snapshot = Json::object();
    auto take_text = [&](const char* key, std::string& target) {
        if (auto it = snapshot.find(key); it != snapshot.end() && it->is_string()) target = it->get<std::string>();
    };
    take_text("app_nom", state.app_nom);
    take_text("app_version", state.app_version);
    take_text("identifiant_paquet", state.identifiant_paquet);

    if (auto it = snapshot.find("structure"); it != snapshot.end() && it->is_object()) {
        std::swap(state.structure, *it);
        state.snapshot_cache.structure_changed();
    }
    if (auto it = snapshot.find("comptes"); it != snapshot.end() && it->is_array() && !state.accounts_changed) {
        std::swap(state.comptes, *it);
    }
    for (Json& session : state.sessions) {
        if (session.is_object() && !account_is_active(state, session)) session["revoquee"] = true;
    }
    if (auto it = snapshot.find("invitations"); it != snapshot.end() && it->is_array() && !state.invitations_changed) {
        std::swap(state.invitations, *it);
    }
    if (auto it = snapshot.find("tables"); it != snapshot.end() && it->is_object()) {
        std::swap(state.tables, *it);
        if (prepared != nullptr) {
            std::swap(state.snapshot_cache, *prepared);
        } else {
            state.snapshot_cache.reset();
        }
        replay_pending(state);
    }
    if (auto it = snapshot.find("tombstones"); it != snapshot.end() && it->is_array()) {
        std::swap(state.tombstones, *it);
        state.snapshot_cache.tombstones_changed();
    }
    state.snapshot_cache.structure_changed();  // a prepared cache knows nothing of the structure
    state.revision += 1;
}

Json pull_mutations(LanState& state, const LanEnv& env) {
    Json result = Json::object();
    const bool had_pending = !state.pending_mutations.empty();
    result["mutations"] = std::exchange(state.pending_mutations, Json::array());
    result["comptes_maj"] = state.accounts_changed ? state.comptes : Json();
    state.accounts_changed = false;
    result["invitations_maj"] = state.invitations_changed ? state.invitations : Json();
    state.invitations_changed = false;
    result["sessions"] = active_sessions(state, env.now_ms());
    result["revision"] = state.revision;
    // The file keeps pending changes across restarts; once taken they must not come back.
    if (had_pending) save_state_file(state, env);
    return result;
}

void revoke_session(LanState& state, const LanEnv& env, std::string_view token) {
    revoke_sessions(state, token);
    save_state_file(state, env);
}

Json server_status(const LanState& state, bool running, std::uint64_t now) {
    return Json{{"actif", running},
                {"ip", state.ip},
                {"port", state.port},
                {"url_base", running ? "http://" + state.ip + ":" + std::to_string(state.port) : std::string()},
                {"sessions", active_sessions(state, now)},
                {"revision", state.revision}};
}

}  // namespace talvek::lan

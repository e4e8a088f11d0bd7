/*
 * Carries data both ways between the main device and the server's LanState. Publications come in
 * through apply_snapshot or apply_changes, which share one merge of accounts and invitations, put
 * pending changes back over the new records and raise the revision by one. What the server
 * gathered goes out through pull_mutations, which also clears the marks that merge relies on, so a
 * server change is protected only until it is pulled. Table parsing and preparation do not touch
 * LanState and can come before apply_snapshot. apply_changes is refused until a snapshot with
 * tables has been applied.
 */
#include "lan/lan_operations.hpp"

#include <utility>

#include "lan/json_fields.hpp"
#include "lan/lan_tables.hpp"
#include "lan/sessions.hpp"
#include "lan/state_file.hpp"

namespace talvek::lan {
namespace {

// A session without a compte_id, or whose account is no longer listed, counts as inactive, so
// dropping an account revokes its sessions just as deactivating it does.
bool account_is_active(const LanState& state, const Json& session) {
    const auto id = session.find("compte_id");
    if (id == session.end()) return false;
    for (const Json& account : state.comptes) {
        // The contains check must come first: operator[] on a const Json needs the key to exist.
        // Values are compared with their type, so the text "3" does not match the number 3.
        if (account.is_object() && account.contains("id") && account["id"] == *id) {
            return is_true_field(account, "actif");
        }
    }
    return false;
}

// The server's first-access salt and hashes outlive a snapshot published before the main device
// pulled them; every other field is the main device's (a revocation published meanwhile counts).
void keep_first_accesses(const LanState& state, Json& accounts) {
    if (state.first_access_accounts.empty()) return;
    for (Json& account : accounts) {
        const std::string id = text_field(account, "id");
        if (!account.is_object() || !state.first_access_accounts.contains(id)) continue;
        for (const Json& own : state.comptes) {
            if (!own.is_object() || text_field(own, "id") != id) continue;
            for (const char* key : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex", "premier_acces"}) {
                if (const auto it = own.find(key); it != own.end()) {
                    account[key] = *it;
                } else {
                    // Absence is carried over too: if the server's account no longer has
                    // premier_acces, a published one that still has it loses it here.
                    account.erase(key);
                }
            }
            break;
        }
    }
}

// How far an invitation has gone; a status never goes back.
int status_rank(std::string_view status) {
    // Any other status, empty text included, ranks 0. The three final statuses share rank 2, so
    // none of them can replace another.
    if (status == "reservee") return 1;
    if (status == "expiree" || status == "consommee" || status == "annulee") return 2;
    return 0;
}

// A status the server moved (a join, a sign-in, an expiry) stands until the main device's own
// is as final; the main device's list decides which invitations exist.
void keep_invitation_statuses(const LanState& state, Json& invitations) {
    if (state.changed_invitation_codes.empty()) return;
    for (Json& invitation : invitations) {
        const std::string code = text_field(invitation, "code");
        if (!invitation.is_object() || !state.changed_invitation_codes.contains(code)) continue;
        for (const Json& own : state.invitations) {
            if (!own.is_object() || text_field(own, "code") != code) continue;
            const std::string status = text_field(own, "statut");
            // Strictly greater, so a tie keeps the main device's status. A server "reservee" (1)
            // replaces a published status of rank 0, but a server "consommee" (2) leaves a
            // published "annulee" (2) alone.
            if (status_rank(status) > status_rank(text_field(invitation, "statut"))) invitation["statut"] = status;
            break;
        }
    }
}

}  // namespace

// Takes the tables out of an already parsed snapshot, which is changed in the process. When
// "tables" is absent or not an object, the result holds no tables, and apply_snapshot then keeps
// those it has.
PreparedTables prepare_snapshot_tables(Json& snapshot) {
    PreparedTables prepared;
    if (!snapshot.is_object()) return prepared;
    const auto it = snapshot.find("tables");
    if (it == snapshot.end() || !it->is_object()) return prepared;
    prepared.tables = module_tables_from_json(std::move(*it));
    snapshot.erase(it);
    prepared.cache.prepare(*prepared.tables);
    return prepared;
}

// Reaches the same split as prepare_snapshot_tables while the text is still being read: each
// record becomes its stored form as soon as it ends, so the tree of all records is never held at
// once. The returned snapshot has no "tables" member.
Json parse_snapshot(std::string_view text, PreparedTables& prepared, bool allow_exceptions) {
    using Event = Json::parse_event_t;
    prepared = PreparedTables{};
    // Depths as the parser counts them: the snapshot's keys at 1, a table's name and its array
    // at 2, the table's records at 3.
    std::string top_key;
    bool in_tables = false;
    ModuleTable* table = nullptr;  // the table whose array is being read
    std::string table_name;
    auto take = [&](int depth, Event event, Json& parsed) -> bool {
        if (depth == 1) {
            if (event == Event::key) {
                top_key = parsed.get<std::string>();
                // The last member of a name is the one kept, as for any other member.
                if (top_key == "tables") prepared.tables.reset();
            } else if (event == Event::object_start && top_key == "tables") {
                // Reached only when the value is an object. With "tables": 5 or an array, the
                // tables stay unset, which differs from an empty object: that one gives a set but
                // empty collection.
                prepared.tables.emplace();
                in_tables = true;
            } else if (event == Event::object_end) {
                in_tables = false;
            }
            return true;
        }
        if (!in_tables) return true;
        if (depth == 2) {
            if (event == Event::key) {
                table_name = parsed.get<std::string>();
                (*prepared.tables)[table_name] = ModuleTable{};
            } else if (event == Event::array_start) {
                // The pointer stays good while the array is read, since table names come at depth
                // 2 and none can appear before the array ends.
                table = &(*prepared.tables)[table_name];
            } else if (event == Event::array_end) {
                // Without this reset, the members of a later table written as an object would be
                // taken for records, as they also sit at depth 3.
                table = nullptr;
            } else if (event == Event::object_end || event == Event::value) {
                (*prepared.tables)[table_name].not_array = dump_json(parsed);
            }
            return true;
        }
        // Start and key events are let through, because a record is complete only at its end
        // event. Deeper values are kept until then, so parsed holds the whole record.
        if (depth == 3 && table != nullptr &&
            (event == Event::object_end || event == Event::array_end || event == Event::value)) {
            table->records.push_back(stored_record(std::move(parsed)));
            return false;  // kept as text only
        }
        return true;
    };
    Json snapshot = Json::parse(text, take, allow_exceptions);
    // Tables gathered before the failure was known are dropped, so a discarded or non-object
    // result comes with nothing prepared.
    if (snapshot.is_discarded() || !snapshot.is_object()) {
        prepared = PreparedTables{};
        return snapshot;
    }
    if (prepared.tables) {
        // The records are gone from the tree, but the emptied table arrays are still there.
        snapshot.erase("tables");
        prepared.cache.prepare(*prepared.tables);
    }
    return snapshot;
}

namespace {

// The members a snapshot and a publication of changes share, taken the same way: the main
// device's lists win, merged with what the server changed and the main device has not pulled.
void take_team_and_identity(LanState& state, Json& published) {
    // Both callers raise the revision by one after this call, so changes are logged under the
    // number they will be visible at: at revision 7, they are logged as 8.
    const std::uint64_t next = state.revision + 1;
    if (auto it = published.find("structure"); it != published.end() && it->is_object()) {
        state.published.swap_structure(*it);
        state.change_log.structure_changed(next);
    }
    if (auto it = published.find("comptes"); it != published.end() && it->is_array()) {
        // Must run before the swap, as it reads the server's own accounts from state.comptes. The
        // invitations below follow the same order.
        keep_first_accesses(state, *it);
        std::swap(state.comptes, *it);
        state.change_log.accounts_changed(next);
    }
    // Checked against the list just taken, and even when no accounts were published. The mark is
    // only ever set here, so reactivating an account does not bring its old sessions back.
    for (Json& session : state.sessions) {
        if (session.is_object() && !account_is_active(state, session)) session["revoquee"] = true;
    }
    if (auto it = published.find("invitations"); it != published.end() && it->is_array()) {
        keep_invitation_statuses(state, *it);
        std::swap(state.invitations, *it);
    }
    if (const auto it = published.find("champs_modules"); it != published.end()) {
        // Fields that cannot be read leave the previous ones in place.
        if (auto fields = read_module_fields(*it)) state.champs_modules = std::move(*fields);
    }
}

}  // namespace

// Members that are absent or of the wrong type leave the state as it was, and a snapshot that is
// not an object is treated as an empty one; the revision still goes up. When prepared is given,
// tables are taken from it alone.
void apply_snapshot(LanState& state, Json&& snapshot, PreparedTables* prepared) {
    if (!snapshot.is_object()) snapshot = Json::object();
    PreparedTables own;
    if (prepared == nullptr) {
        own = prepare_snapshot_tables(snapshot);
        prepared = &own;
    }
    auto take_text = [&](const char* key, std::string& target) {
        if (auto it = snapshot.find(key); it != snapshot.end() && it->is_string()) target = it->get<std::string>();
    };
    take_text("app_nom", state.app_nom);
    take_text("app_version", state.app_version);
    take_text("identifiant_paquet", state.identifiant_paquet);
    take_team_and_identity(state, snapshot);
    bool whole_tables = false;
    if (prepared->tables) {
        state.published.swap_tables(*prepared->tables, prepared->cache);
        // Pending changes have not been pulled, so the new tables may lack them. Replaying before
        // the swap would apply them to the tables being replaced.
        replay_pending(state);
        whole_tables = true;
        state.has_full_snapshot = true;
    }
    if (auto it = snapshot.find("tombstones"); it != snapshot.end() && it->is_array()) {
        state.published.swap_tombstones(*it);
        state.change_log.tombstones_changed(state.revision + 1);
    }
    state.revision += 1;
    // Tables taken whole say nothing of what moved: devices read them whole once.
    if (whole_tables) state.change_log.restart(state.revision);
}

// Returns the refusal text, or nothing on success. Both refusals come before the state is touched;
// past them, malformed entries are skipped one by one and the rest still applies.
std::optional<std::string> apply_changes(LanState& state, Json&& changes) {
    if (!changes.is_object()) return "Changements JSON invalides : un objet est attendu.";
    if (!state.has_full_snapshot) {
        return "Aucun instantané complet n'a encore été publié sur le serveur Wi-Fi : publiez d'abord l'instantané "
               "complet.";
    }
    take_team_and_identity(state, changes);
    RecordKeys touched;
    if (const Json* upserted = field_of_type(changes, "changements", Json::value_t::object)) {
        for (const auto& [table, records] : upserted->items()) {
            if (!records.is_array()) continue;
            for (const Json& record : records) {
                if (!record.is_object()) continue;
                const std::string id = text_field(record, "id");
                // As in the main device's store, a record written again is no longer deleted.
                if (put_record(state, table, record)) remove_tombstones(state, table, id);
                touched.emplace(table, id);
            }
        }
    }
    // Deletions come after writes, so an id listed in both for the same table ends up removed.
    // Tombstones come last, so the writes above cannot clear one from this same publication.
    if (const Json* removed = field_of_type(changes, "suppressions", Json::value_t::object)) {
        for (const auto& [table, ids] : removed->items()) {
            if (!ids.is_array()) continue;
            for (const Json& id : ids) {
                if (!id.is_string()) continue;
                remove_records(state, table, id.get_ref<const std::string&>());
                touched.emplace(table, id.get<std::string>());
            }
        }
    }
    if (const Json* added = field_of_type(changes, "tombstones", Json::value_t::array)) {
        for (const Json& tombstone : *added) {
            if (!tombstone.is_object()) continue;
            // An earlier tombstone of the same record is taken out first, so that publishing it
            // again does not pile up duplicates.
            remove_tombstones(state, text_field(tombstone, "table"), text_field(tombstone, "id"));
            add_tombstone(state, tombstone);
        }
    }
    // The publication may have overwritten records that still have pending changes. Only the
    // touched ones need the replay, and only once writes and deletions are both done.
    replay_pending_of(state, touched);
    state.revision += 1;
    return std::nullopt;
}

// Hands over what gathered since the last pull and resets it in the same call, so a second pull
// does not return it again. keep is written only when there were pending changes; otherwise the
// caller's value is left alone.
Json pull_mutations(LanState& state, const LanEnv& env, std::uint64_t* keep) {
    std::uint64_t ignored = 0;
    if (keep == nullptr) keep = &ignored;
    Json result = Json::object();
    const bool had_pending = !state.pending_mutations.empty();
    result["mutations"] = std::exchange(state.pending_mutations, Json::array());
    // Null means nothing changed, which the receiver can tell apart from an empty list.
    result["comptes_maj"] = state.accounts_changed ? state.comptes : Json();
    state.accounts_changed = false;
    // From here on the main device has these accounts, so the next publication's hashes win over
    // the server's.
    state.first_access_accounts.clear();
    result["invitations_maj"] = state.invitations_changed ? state.invitations : Json();
    state.invitations_changed = false;
    state.changed_invitation_codes.clear();
    result["sessions"] = active_sessions(state, env.now_ms());
    result["revision"] = state.revision;
    Json failures = Json::object();
    // The counts are moved out as they are read, so counting starts afresh for the next pull.
    for (const auto& [identifier, count] : std::exchange(state.failed_sign_ins, {})) failures[identifier] = count;
    result["echecs_connexion"] = std::move(failures);
    // The file keeps pending changes across restarts; once taken they should not come back (the
    // main device's store ignores a change it already applied, should the write fail).
    if (had_pending) *keep = stage_state_file(state, env);
    return result;
}

std::uint64_t revoke_session(LanState& state, const LanEnv& env, std::string_view token) {
    revoke_sessions(state, token);
    // Staged after the revocation, so that the state handed to the file already includes it.
    return stage_state_file(state, env);
}

std::string base_url(std::string_view ip, std::uint16_t port) {
    return "http://" + std::string(ip) + ":" + std::to_string(port);
}

// When the server is stopped, url_base is empty while ip and port are still reported. now is what
// active_sessions judges the sessions against.
Json server_status(const LanState& state, bool running, std::uint64_t now) {
    return Json{{"actif", running},
                {"ip", state.ip},
                {"port", state.port},
                {"url_base", running ? base_url(state.ip, state.port) : std::string()},
                {"sessions", active_sessions(state, now)},
                {"revision", state.revision}};
}

}  // namespace talvek::lan

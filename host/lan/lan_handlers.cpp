// Over 400 lines: the seven route handlers share the sign-in and change helpers above them.
#include "lan/lan_handlers.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "lan/http_request.hpp"
#include "lan/json_fields.hpp"
#include "lan/lan_tables.hpp"
#include "lan/login_proof.hpp"
#include "lan/module_stores.hpp"
#include "lan/record_shape.hpp"
#include "lan/sessions.hpp"
#include "lan/state_file.hpp"
#include "lan/text.hpp"

namespace talvek::lan {
namespace {

// The stored identifier is lowered here but the argument is not, so callers pass it already
// lowered. The first match wins. The pointer leads into state.comptes and holds only while that
// array is not resized.
Json* account_by_identifier(LanState& state, std::string_view identifier) {
    for (Json& account : state.comptes) {
        if (account.is_object() && lower_text(text_field(account, "identifiant")) == identifier) return &account;
    }
    return nullptr;
}

bool has_password(const Json& account) {
    return !text_field(account, "mot_de_passe_hash_hex").empty();
}

// Accounts that never sign in from the network: the owner works on the main device, and an
// account without a password would be guarded by six digits only.
std::optional<std::string_view> network_refusal(const Json& account) {
    // The role is tested before the password, so an owner without a password is told about the
    // role.
    if (text_field(account, "role") == "proprietaire") {
        return "Le compte Propriétaire travaille sur l'appareil maître : il ne se connecte pas par le Wi-Fi.";
    }
    if (!has_password(account)) {
        return "Ce compte n'a pas de mot de passe : il ne se connecte pas par le Wi-Fi. Le Propriétaire peut lui en "
               "définir un.";
    }
    return std::nullopt;
}

// Every credential failure, whatever failed, gets this one answer; it is counted against the
// identifier and the device, and shown to the owner at the next pull.
Response wrong_credentials(LanState& state, const std::string& identifier, std::string_view peer, std::uint64_t now) {
    state.login_throttle.record_failure(identifier, peer, now);
    // Only the reported name is shortened; the throttle above counts the full identifier. Two long
    // names with the same first 80 characters share one counter in the report.
    const std::string shown = first_characters(identifier, 80);
    // A name already listed keeps counting when the list is full; only new names are then left
    // out, which bounds the map however many identifiers are tried.
    if (const auto it = state.failed_sign_ins.find(shown); it != state.failed_sign_ins.end()) {
        it->second += 1;
    } else if (state.failed_sign_ins.size() < k_max_reported_identifiers) {
        state.failed_sign_ins.emplace(shown, 1);
    }
    return json_error(401, "Identifiant, code PIN ou mot de passe incorrect.");
}

// Both roundings go up, so that a device is not told to come back too early: 1 ms gives "1 s",
// 60000 ms gives "60 s", and 60001 ms gives 61 seconds, shown as "2 min".
Response too_many_failures(std::uint64_t wait_ms) {
    const std::uint64_t seconds = (wait_ms + 999) / 1000;
    const std::string wait =
        seconds <= 60 ? std::to_string(seconds) + " s" : std::to_string((seconds + 59) / 60) + " min";
    return json_error(403, "Trop de tentatives de connexion échouées. Réessayez dans " + wait + ".");
}

bool first_access(const Json& account) {
    return is_true_field(account, "premier_acces");
}

// The account's role as sessions and the join answer show it.
std::string role_or_operateur(const Json& account) {
    const auto role = account.find("role");
    return role != account.end() && role->is_string() ? role->get<std::string>() : std::string("operateur");
}

std::string user_of(const Json& account) {
    std::string user = text_field(account, "identifiant");
    return user.empty() ? "collab" : user;
}

// Roles that may change records from the network; anything else reads only.
std::string effective_role(const Json& account) {
    // A list of known roles: a missing, misspelt or new role falls to "lecteur", so a new role
    // gains write access only by being added here.
    const std::string role = text_field(account, "role");
    return role == "proprietaire" || role == "gestionnaire" || role == "operateur" ? role : "lecteur";
}

// A change is confirmed only once the state file holds it: a crash of the host must not lose what
// a collaborator was told is saved.
Response kept_first(LanState& state, const LanEnv& env, Response response) {
    // Staging takes the state as it is now, so this comes after the last change, including the new
    // revision. The number returned ties the answer to that content.
    response.keep_state = stage_state_file(state, env);
    response.keep_required = true;
    return response;
}

// Sessions are written too, but a session lost in a crash only asks for a new sign-in.
Response written_after(LanState& state, const LanEnv& env, Response response) {
    // keep_required stays false, so a failed write does not hold the answer back.
    response.keep_state = stage_state_file(state, env);
    return response;
}

// Remembers the operation so that handle_mutate recognises a repeat. New entries go to the end, so
// trimming from the front drops the oldest. Calls with trim false can leave the list several
// entries over the limit, which is why the whole excess is erased and not just one entry.
void remember_operation(LanState& state, const std::string& op_uuid, bool trim) {
    state.applied_operations.push_back(op_uuid);
    if (trim && state.applied_operations.size() > k_max_applied_operations) {
        const auto excess = static_cast<std::ptrdiff_t>(state.applied_operations.size() - k_max_applied_operations);
        state.applied_operations.erase(state.applied_operations.begin(), state.applied_operations.begin() + excess);
    }
}

// Creates or replaces one record. The refusals all come before the first change to the state, so a
// refused request leaves no operation, no pending entry and no new revision, and can be sent again
// with the same op_uuid.
Response upsert(LanState& state, const LanEnv& env, const Json& body, const Json& account, const std::string& table,
                const std::string& op_uuid) {
    const std::uint64_t now = env.now_ms();
    const std::string stamp = iso_stamp(now);
    const auto record_field = body.find("record");
    if (record_field == body.end() || !record_field->is_object()) return json_error(400, "Enregistrement manquant.");
    const std::string id = text_field(*record_field, "id");
    if (id.empty()) return json_error(400, "Identifiant d'enregistrement manquant.");
    // A table without a field list passes nullptr to the shape check instead of being refused
    // here.
    const auto names = state.champs_modules.find(table);
    if (auto refusal =
            record_shape_refusal(*record_field, names == state.champs_modules.end() ? nullptr : &names->second)) {
        return json_error(400, *refusal);
    }
    // Absent, negative or non-integer versions all count as no base, which skips the conflict test
    // below.
    const auto base = integer_field(body, "base_version");
    const bool forced = is_true_field(body, "force");

    if (state.published.is_unreadable(table)) {
        return json_error(400, "Table illisible sur l'appareil maître : la modification n'a pas été enregistrée.");
    }
    // Values for a record not stored yet. It starts at version 1 whatever base the device sent.
    std::uint64_t version = 1;
    std::string created = stamp;
    bool example = false;
    if (const StoredRecord* stored = stored_record_of(state, table, id)) {
        const Json existing = record_json(*stored);
        // A stored record without a usable version number counts as version 1.
        const std::uint64_t current = integer_field(existing, "version_enregistrement").value_or(1);
        // With version 5 stored, base 3 is a conflict unless forced, and the device receives the
        // stored record to compare. Base 5 passes, and so does a request without a base.
        if (base && !forced && *base < current) {
            return json_response(409, Json{{"ok", false},
                                           {"conflict", true},
                                           {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                           {"current", existing},
                                           {"revision", state.revision}});
        }
        // The new version exceeds both sides: 5 stored and base 5 give 6, 5 stored and a forced
        // base 3 also give 6, and 5 stored and base 7 give 8.
        version = std::max(current, base.value_or(0)) + 1;
        // The creation time survives an update; it is the current stamp only when none is stored
        // as text.
        if (const auto it = existing.find("cree_le"); it != existing.end() && it->is_string()) {
            created = it->get<std::string>();
        }
        example = is_true_field(existing, "est_exemple");
    }
    // The device's record replaces the stored one whole, without merging fields. The assignments
    // that follow overwrite whatever the device sent for the fields the host decides.
    Json record = *record_field;
    record["version_enregistrement"] = version;
    record["op_uuid"] = op_uuid;
    record["cree_le"] = created;
    record["modifie_le"] = stamp;
    record["est_formation"] = false;
    // Whether a record is an example is the main device's to say: a collaborator must not be
    // able to hide a real entry among the examples.
    record["est_exemple"] = example;

    put_record(state, table, record);
    // A record written again under a deleted id must not remain in the deletion list as well.
    remove_tombstones(state, table, id);
    remember_operation(state, op_uuid, /*trim=*/true);
    // The entry holds its own copy of the finished record, with the host's version and times,
    // because the original is moved into the answer further down.
    Json pending{{"op_uuid", op_uuid},
                 {"type", "upsert"},
                 {"table", table},
                 {"record", record},
                 {"utilisateur", user_of(account)},
                 {"force", forced}};
    // The key is left out when the device gave no base, so "no base" stays distinct from version
    // 0.
    if (base) pending["base_version"] = *base;
    state.pending_mutations.push_back(std::move(pending));
    // Raised before the answer is built and the state staged, so that both carry the revision that
    // includes this change.
    state.revision += 1;
    return kept_first(
        state, env,
        json_response(200, Json{{"ok", true}, {"record", std::move(record)}, {"revision", state.revision}}));
}

// Removes a record without looking at its version or whether it exists: an unknown id still leaves
// a tombstone, a pending entry and a new revision. The base version is only passed on in the
// pending entry.
Response delete_record(LanState& state, const LanEnv& env, const Json& body, const Json& account,
                       const std::string& table, const std::string& op_uuid) {
    const std::string id = text_field(body, "id");
    if (id.empty()) return json_error(400, "Identifiant à supprimer manquant.");
    remove_records(state, table, id);
    // Older tombstones for this id go first, so that repeated deletions do not pile up and the
    // latest time and user stand.
    remove_tombstones(state, table, id);
    add_tombstone(
        state,
        Json{{"table", table}, {"id", id}, {"deleted_at", iso_stamp(env.now_ms())}, {"deleted_by", user_of(account)}});
    // Not trimmed here; the next upsert brings the list back to its limit.
    remember_operation(state, op_uuid, /*trim=*/false);
    Json pending{
        {"op_uuid", op_uuid}, {"type", "delete"}, {"table", table}, {"id", id}, {"utilisateur", user_of(account)}};
    if (const auto base = integer_field(body, "base_version")) pending["base_version"] = *base;
    // Copied only when the device sent a boolean; unlike upsert, a missing value is not written as
    // false.
    if (const Json* force = field_of_type(body, "force", Json::value_t::boolean)) pending["force"] = *force;
    state.pending_mutations.push_back(std::move(pending));
    state.revision += 1;
    return kept_first(state, env, json_response(200, Json{{"ok", true}, {"revision", state.revision}}));
}

}  // namespace

// Answers without a session, so that a device can recognise the host before sign-in. The
// organisation's name falls back to a default when it is missing or not text.
Response handle_info(LanState& state, const LanEnv& /*env*/, const RouteInput& /*input*/) {
    const Json& structure = state.published.structure();
    const auto name = structure.find("nomOrganisme");
    return json_response(
        200, Json{{"mode_principal", true},
                  {"app_nom", state.app_nom},
                  {"app_version", state.app_version},
                  {"structure_nom", name != structure.end() && name->is_string() ? *name : Json("Mon Entreprise")},
                  {"revision", state.revision}});
}

// First step of a sign-in: gives the salt for the device's hashes and a challenge for its proofs.
// handle_login then expects the same identifier with that challenge.
Response handle_salt(LanState& state, const LanEnv& env, const RouteInput& input) {
    // Trimmed and lowered exactly as handle_login does it, since the challenge is issued for this
    // text and consumed with it.
    const std::string identifier = lower_text(trim(query_parameter(input.query, "identifiant")));
    const Json* account = account_by_identifier(state, identifier);
    std::string salt;
    bool first = false;
    std::uint64_t keep = 0;
    if (account == nullptr) {
        // An unknown identifier looks like a known one that has signed in before.
        if (state.decoy_secret.empty()) {
            // Made once and then kept: with another secret the same unknown identifier would get
            // another salt, which a real account would not. It is staged for that reason, but the
            // answer does not require the write to succeed.
            state.decoy_secret = env.new_token();
            keep = stage_state_file(state, env);
        }
        salt = decoy_salt_hex(state.decoy_secret, identifier);
    } else {
        // Anything but the JSON value true counts as revoked, including a missing field.
        if (!is_true_field(*account, "actif")) return json_error(403, "Ce compte a été révoqué par le Propriétaire.");
        if (const auto refusal = network_refusal(*account)) return json_error(403, *refusal);
        salt = text_field(*account, "sel_hex");
        first = first_access(*account);
    }
    // Unknown identifiers get a challenge too, so the answer has the same shape for them.
    std::string challenge = env.new_token();
    state.challenges.issue(challenge, identifier, env.now_ms());
    // a_mot_de_passe can be the constant true because network_refusal has already turned away
    // accounts without a password; an unknown identifier must give the same value.
    Response response = json_response(200, Json{{"ok", true},
                                                {"sel_hex", std::move(salt)},
                                                {"a_mot_de_passe", true},
                                                {"premier_acces", first},
                                                {"challenge", std::move(challenge)}});
    response.keep_state = keep;
    return response;
}

// Checks an invitation code and tells the device which account it belongs to. It opens no session:
// the invitation is reserved here and becomes used when handle_login succeeds with the code.
Response handle_join(LanState& state, const LanEnv& env, const RouteInput& input) {
    const std::string code(trim(text_field(input.body, "code")));
    const std::uint64_t now = env.now_ms();
    // Codes are six digits: a device that keeps trying unknown ones is slowed down like a sign-in.
    if (const std::uint64_t wait = state.join_throttle.wait_ms("", input.peer, now); wait > 0) {
        return too_many_failures(wait);
    }
    Json* invitation = nullptr;
    // contains is asked first because operator[] on a changeable object would add a missing
    // "code". The comparison is between JSON values, so a code stored as a number does not match.
    for (Json& candidate : state.invitations) {
        if (candidate.is_object() && candidate.contains("code") && candidate["code"] == code) {
            invitation = &candidate;
            break;
        }
    }
    if (invitation == nullptr) {
        // Only an unknown code counts as a failure; a used, cancelled or expired one was a real
        // code.
        state.join_throttle.record_failure("", input.peer, now);
        return json_error(404, "Code d'invitation introuvable sur l'appareil maître.");
    }
    const std::string status = text_field(*invitation, "statut");
    // A reserved invitation is not refused, so a device that lost the answer can ask again until
    // the invitation is used, cancelled or expired.
    if (status == "consommee") return json_error(400, "Cette invitation a déjà été utilisée.");
    if (status == "annulee") return json_error(400, "Cette invitation a été annulée.");
    const auto expires = integer_field(*invitation, "expire_le_ms");
    // A missing or zero expiry means no time limit. The comparison is strict, so the invitation
    // still holds in the very millisecond it names.
    if (expires && *expires > 0 && *expires < now) {
        (*invitation)["statut"] = "expiree";
        // The flag and the code are set together at each change of an invitation, here and in
        // handle_login.
        state.invitations_changed = true;
        state.changed_invitation_codes.insert(code);
        return json_error(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
    }
    const std::string collaborator = text_field(*invitation, "collaborateur_id");
    const std::string identifier = lower_text(text_field(*invitation, "identifiant"));
    const Json* account = nullptr;
    for (const Json& candidate : state.comptes) {
        if (!candidate.is_object()) continue;
        // Either the id or the identifier is enough, and the first account that fits is taken.
        // Empty values are excluded, as they would match an account whose field is missing.
        if ((!collaborator.empty() && text_field(candidate, "id") == collaborator) ||
            (!identifier.empty() && lower_text(text_field(candidate, "identifiant")) == identifier)) {
            account = &candidate;
            break;
        }
    }
    if (account == nullptr) return json_error(404, "Compte collaborateur associé introuvable.");
    if (!is_true_field(*account, "actif")) return json_error(403, "Ce compte collaborateur a été révoqué.");
    (*invitation)["statut"] = "reservee";
    state.invitations_changed = true;
    state.changed_invitation_codes.insert(code);
    return json_response(200, Json{{"ok", true},
                                   {"identifiant", text_field(*account, "identifiant")},
                                   {"nom_complet", text_field(*account, "nom_complet")},
                                   {"role", role_or_operateur(*account)},
                                   {"premier_acces", first_access(*account)},
                                   {"a_mot_de_passe", has_password(*account)},
                                   {"sel_hex", text_field(*account, "sel_hex")}});
}

// Second step of a sign-in. The order of the checks decides what a device learns: waiting time,
// revocation and refusal of the account, stale challenge, then one common answer for wrong
// credentials. The state changes for first access, invitation and session come after both proofs
// are right.
Response handle_login(LanState& state, const LanEnv& env, const RouteInput& input) {
    const Json& body = input.body;
    const std::string identifier = lower_text(trim(text_field(body, "identifiant")));
    const std::string challenge = text_field(body, "challenge");
    const std::string pin_proof = text_field(body, "preuve_pin");
    const std::string password_proof = text_field(body, "preuve_mdp");
    const std::string invite(trim(text_field(body, "code_invite")));
    const std::string new_salt = text_field(body, "nouveau_sel_hex");
    const std::string new_pin = text_field(body, "nouveau_pin_hash_hex");
    const std::string new_password = text_field(body, "nouveau_mdp_hash_hex");
    const auto label_field = body.find("device_label");
    // The label is free text from the device and is stored with the session, hence the limit of 80
    // characters. A missing one gets a default, while an empty text is kept.
    const std::string label = label_field != body.end() && label_field->is_string()
                                  ? first_characters(label_field->get_ref<const std::string&>(), 80)
                                  : std::string("Appareil collaborateur");
    // Read once, so that the challenge, the throttle and the session times are judged at the same
    // moment.
    const std::uint64_t now = env.now_ms();

    // Consumed before anything else can refuse, so that no answer leaves it usable again.
    const bool fresh_challenge = state.challenges.consume(challenge, identifier, now);
    // Asked before the account is looked up, so known and unknown identifiers are slowed down in
    // the same way. Correct proofs do not help while the wait runs.
    if (const std::uint64_t wait = state.login_throttle.wait_ms(identifier, input.peer, now); wait > 0) {
        return too_many_failures(wait);
    }
    Json* account = account_by_identifier(state, identifier);
    // A revocation is the owner's to tell, and the salt route tells it already.
    if (account != nullptr && !is_true_field(*account, "actif")) {
        return json_error(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");
    }
    if (account != nullptr) {
        if (const auto refusal = network_refusal(*account)) return json_error(403, *refusal);
    }
    // Comes before the test for an unknown account, so a stale challenge gives the same answer
    // whether the identifier exists or not. It is not counted as a failed attempt.
    if (!fresh_challenge) {
        return json_error(401, "Défi de connexion expiré ou déjà utilisé : recommencez la connexion.");
    }
    // Left until here so that an unknown identifier is counted and answered like a wrong PIN.
    if (account == nullptr) return wrong_credentials(state, identifier, input.peer, now);
    // Both proofs are always checked, so the time taken does not tell which one failed.
    const std::string pin_hash = text_field(*account, "pin_hash_hex");
    // Without a stored PIN hash the proof would depend on the challenge alone, which the device
    // knows, so an empty hash is refused. That test stands last so that the comparison runs in any
    // case. The password hash needs no such test, as network_refusal has already required one.
    const bool pin_right = equal_secret(pin_proof, sign_in_proof(pin_hash, challenge)) && !pin_hash.empty();
    const bool password_right =
        equal_secret(password_proof, sign_in_proof(text_field(*account, "mot_de_passe_hash_hex"), challenge));
    if (!pin_right || !password_right) {
        return wrong_credentials(state, identifier, input.peer, now);
    }
    // Recorded once both proofs are right, even if the first-access check below still refuses the
    // request.
    state.login_throttle.record_success(identifier);
    if (first_access(*account)) {
        // The three values belong together, since the hashes are made with the salt; replacing
        // only some would lock the account. The host receives hashes, so it can check that they
        // are present but not how long the PIN or password is. After this refusal the device needs
        // a new challenge, as the present one is consumed.
        if (new_salt.empty() || new_pin.empty() || new_password.empty()) {
            return json_error(400,
                              "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) "
                              "et votre nouveau PIN à 6 chiffres.");
        }
        (*account)["sel_hex"] = new_salt;
        (*account)["pin_hash_hex"] = new_pin;
        (*account)["mot_de_passe_hash_hex"] = new_password;
        (*account)["premier_acces"] = false;
        state.accounts_changed = true;
        state.first_access_accounts.insert(text_field(*account, "id"));
    }
    if (!invite.empty()) {
        // There is no break, so every invitation with this code is marked as used. A code that
        // matches none is ignored and does not prevent the sign-in.
        for (Json& invitation : state.invitations) {
            if (invitation.is_object() && invitation.contains("code") && invitation["code"] == invite) {
                invitation["statut"] = "consommee";
                state.invitations_changed = true;
                state.changed_invitation_codes.insert(invite);
            }
        }
    }
    // The identity fields are copied from the account as it stands now, after any first-access
    // change. All times derive from the same now, so the session ends exactly
    // k_session_lifetime_ms after its creation.
    Json session{{"token", env.new_token()},
                 {"compte_id", text_field(*account, "id")},
                 {"identifiant", text_field(*account, "identifiant")},
                 {"nom_complet", text_field(*account, "nom_complet")},
                 {"role", role_or_operateur(*account)},
                 {"device_label", label},
                 {"cree_le_ms", now},
                 {"derniere_activite_ms", now},
                 {"expire_le_ms", now + k_session_lifetime_ms},
                 {"revoquee", false}};
    // Taken out before the session is moved into the list, because the answer still needs it.
    const std::string token = session["token"];
    state.sessions.push_back(std::move(session));
    return written_after(state, env,
                         json_response(200, Json{{"ok", true},
                                                 {"token", token},
                                                 {"compte", public_account(*account)},
                                                 {"structure", state.published.structure()},
                                                 {"revision", state.revision}}));
}

// Succeeds even when the bearer matches no session, so signing out twice is harmless to the
// device. The state is staged only when a session was really revoked.
Response handle_logout(LanState& state, const LanEnv& env, const RouteInput& input) {
    Response response = json_response(200, Json{{"ok", true}});
    if (revoke_sessions(state, input.bearer)) response = written_after(state, env, std::move(response));
    return response;
}

namespace {

SharedText shared_text(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

// The revision a device says it holds: a decimal number, nothing else.
std::optional<std::uint64_t> held_revision(std::string_view query) {
    const std::string text = query_parameter(query, "depuis");
    // Nineteen digits reach at most 9999999999999999999, which fits in 64 bits; twenty might not.
    // The limit therefore replaces an overflow test in the loop.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Builds the number from the left: "42" gives 4, then 4 * 10 + 2 = 42.
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

Response json_pieces(std::vector<SharedText> pieces) {
    Response response;
    response.status = 200;
    response.content_type = std::string(k_type_json);
    response.body = std::move(pieces);
    return response;
}

// What moved since the device's revision: the records upserted (whole, as stored) and the ids
// removed, per table, and the identity, account and deletion list only when they changed.
Response changes_answer(LanState& state, const Json& account, std::uint64_t since, const ChangeLog::Delta& delta) {
    // The maps group the log entries by table and sort the tables by name, as a dump would. Keys
    // and pointers refer to the entries behind delta, so those must stay in place until the body
    // is built.
    std::map<std::string_view, std::vector<const ChangeLog::Entry*>> upserted;
    std::map<std::string_view, std::vector<const ChangeLog::Entry*>> removed;
    // An entry without a record stands for a removal.
    for (const ChangeLog::Entry* entry : delta.records) {
        (entry->record ? upserted : removed)[entry->table].push_back(entry);
    }
    // Keys in the order a compact dump of the whole object would write them.
    std::vector<SharedText> body;
    // glue gathers the JSON text between shared pieces and is flushed before each of them. Two
    // records A and B of table "t" give the pieces {"changements":{"t":[ then A, a comma, B, and
    // the closing text continues in glue.
    std::string glue = R"({"changements":{)";
    bool first_table = true;
    for (const auto& [table, entries] : upserted) {
        if (!first_table) glue += ',';
        first_table = false;
        glue += dump_json(Json(table)) + ":[";
        bool first_record = true;
        for (const ChangeLog::Entry* entry : entries) {
            if (!first_record) glue += ',';
            first_record = false;
            // exchange leaves glue certainly empty for the next stretch; after a plain move its
            // content would be unspecified.
            body.push_back(shared_text(std::exchange(glue, std::string())));
            // The stored text is shared and not copied, so it must already be valid JSON.
            body.push_back(entry->record);
        }
        glue += ']';
    }
    glue += '}';
    // Optional keys bring their own leading comma, so leaving one out does not disturb its
    // neighbours.
    if (delta.accounts) glue += R"(,"compte":)" + dump_json(public_account(account));
    glue += R"(,"depuis":)" + std::to_string(since) + R"(,"ok":true,"revision":)" + std::to_string(state.revision) +
            R"(,"serie":)" + dump_json(Json(state.serie));
    if (delta.structure) {
        glue += R"(,"structure":)";
        body.push_back(shared_text(std::exchange(glue, std::string())));
        body.push_back(state.published.structure_text());
    }
    // Written even when nothing was removed, as an empty object, just like "changements" above.
    glue += R"(,"suppressions":{)";
    first_table = true;
    for (const auto& [table, entries] : removed) {
        if (!first_table) glue += ',';
        first_table = false;
        glue += dump_json(Json(table)) + ":[";
        // A removal is sent as the bare id, since there is no record text left to share.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i > 0) glue += ',';
            glue += dump_json(Json(entries[i]->id));
        }
        glue += ']';
    }
    glue += '}';
    if (delta.tombstones) {
        glue += R"(,"tombstones":)";
        body.push_back(shared_text(std::exchange(glue, std::string())));
        body.push_back(state.published.tombstones_text());
    }
    glue += '}';
    // The last stretch holds at least the closing brace, so the body ends as complete JSON
    // whichever optional parts were added.
    body.push_back(shared_text(std::move(glue)));
    return json_pieces(std::move(body));
}

}  // namespace

// Gives a signed-in device the data in the shortest form that is enough: "inchange" when it is up
// to date, the changes since its revision, or the whole snapshot.
Response handle_snapshot(LanState& state, const LanEnv& env, const RouteInput& input) {
    auto outcome = authenticate(state, input.bearer, env.now_ms());
    if (auto* refusal = std::get_if<Response>(&outcome)) return std::move(*refusal);
    // A reference into outcome, which must therefore live until the answer is built.
    const Json& account = std::get<Json>(outcome);
    // Created at the first snapshot asked for and then kept, so later answers carry the same value
    // and devices can name it.
    if (state.serie.empty()) state.serie = env.new_token().substr(0, 16);
    // A device that says which revision it holds gets only what moved since, when the change
    // log still reaches back that far; otherwise, and for any other device, the whole snapshot.
    // A device that names the run it followed is believed only for this run.
    const std::string serie = query_parameter(input.query, "serie");
    // A device that sends no "serie" is judged by its revision alone. One that names another run
    // gets the whole snapshot, because equal revision numbers from two runs need not mean equal
    // data.
    const auto since = serie.empty() || serie == state.serie ? held_revision(input.query) : std::nullopt;
    if (since) {
        // An equal revision is not enough by itself: it must also be one the change log can still
        // answer for.
        if (*since == state.revision && *since >= state.change_log.oldest_answerable()) {
            return json_response(
                200, Json{{"ok", true}, {"revision", state.revision}, {"serie", state.serie}, {"inchange", true}});
        }
        // No delta means the log cannot cover the gap, and the code falls through to the whole
        // snapshot.
        if (const auto delta = state.change_log.since(*since, state.revision)) {
            return changes_answer(state, account, *since, *delta);
        }
    }
    // Keys in the order a compact dump of the whole object would write them.
    std::vector<SharedText> body;
    body.push_back(shared_text(R"({"compte":)" + dump_json(public_account(account)) + R"(,"ok":true,"revision":)" +
                               std::to_string(state.revision) + R"(,"serie":)" + dump_json(Json(state.serie)) +
                               R"(,"structure":)"));
    body.push_back(state.published.structure_text());
    body.push_back(shared_text(R"(,"tables":)"));
    const auto& tables = state.published.tables_text();
    // Copies pointers, not text, so the table texts are shared by all devices that ask for them.
    body.insert(body.end(), tables.begin(), tables.end());
    body.push_back(shared_text(R"(,"tombstones":)"));
    body.push_back(state.published.tombstones_text());
    body.push_back(shared_text("}"));
    return json_pieces(std::move(body));
}

// Entry point for changes. Session, role, parameters and table are checked in that order, then
// repeats are caught, and only then does upsert or delete_record touch the state.
Response handle_mutate(LanState& state, const LanEnv& env, const RouteInput& input) {
    auto outcome = authenticate(state, input.bearer, env.now_ms());
    if (auto* refusal = std::get_if<Response>(&outcome)) return std::move(*refusal);
    const Json& account = std::get<Json>(outcome);
    const Json& body = input.body;
    // Taken from the account that authenticate returned for this request, not from anything the
    // device sent.
    const std::string role = effective_role(account);
    const std::string type = text_field(body, "type");
    if (role == "lecteur") return json_error(403, "Rôle Lecteur : accès strictement en lecture seule.");
    // An operator may create and change records but not delete them; the upsert path needs no
    // further role test because readers were refused above.
    if (type == "delete" && role == "operateur") {
        return json_error(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
    }
    const std::string table = text_field(body, "table");
    const std::string op_uuid = text_field(body, "op_uuid");
    if (table.empty() || op_uuid.empty()) return json_error(400, "Paramètres de mutation incomplets (table/op_uuid).");
    // Restricts remote changes to module tables, so that accounts, sessions or other state cannot
    // be named as a table.
    if (!is_module_store(table)) {
        return json_error(400, "Table inconnue : seules les fiches des modules peuvent être modifiées à distance.");
    }
    // The op_uuid alone identifies a repeat, whatever table, type or record comes with it. A
    // device that lost the answer can thus resend without raising the version or revision again.
    if (std::find(state.applied_operations.begin(), state.applied_operations.end(), op_uuid) !=
        state.applied_operations.end()) {
        // Already applied, but perhaps not yet kept (its write failed): confirmed once it is.
        Response response = json_response(200, Json{{"ok", true}, {"idempotent", true}, {"revision", state.revision}});
        // Waits for the latest staged content, which includes the earlier change, instead of
        // staging the same state once more.
        response.keep_state = state.state_writer->staged();
        response.keep_required = true;
        return response;
    }
    if (type == "upsert") return upsert(state, env, body, account, table, op_uuid);
    if (type == "delete") return delete_record(state, env, body, account, table, op_uuid);
    // Nothing has been changed or remembered at this point, so the op_uuid of an unknown type
    // stays free.
    return json_error(400, "Type de mutation inconnu.");
}

}  // namespace talvek::lan

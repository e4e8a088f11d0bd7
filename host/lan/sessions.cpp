/*
 * Decides which account a session token stands for and keeps the session records up to date.
 * authenticate finds the session by token, tests revocation, expiry, idleness and the account in
 * that order, and only then renews the activity time that idle_ms measures from. Sessions that end
 * are flagged in the state, not removed, and is_active_session leaves flagged ones out of the
 * listing.
 */
#include "lan/sessions.hpp"

#include "lan/json_fields.hpp"
#include "lan/text.hpp"

namespace talvek::lan {
namespace {

std::uint64_t idle_ms(const Json& session, std::uint64_t now) {
    const std::uint64_t last = integer_field(session, "derniere_activite_ms").value_or(0);
    // An activity time later than now counts as no idleness; the unsigned subtraction would
    // otherwise wrap to a huge value.
    return last > now ? 0 : now - last;
}

const Json* account_by_id(const LanState& state, const Json& id) {
    for (const Json& account : state.comptes) {
        // The member is tested first because operator[] on a const object requires the key to
        // exist. The comparison is between JSON values, so the text "7" does not match the number
        // 7.
        if (account.is_object() && account.contains("id") && account["id"] == id) return &account;
    }
    return nullptr;
}

}  // namespace

bool is_active_session(const Json& session, std::uint64_t now) {
    if (!session.is_object() || is_true_field(session, "revoquee")) return false;
    const auto expires = integer_field(session, "expire_le_ms");
    // A session without an expiry time is not active.
    if (!expires || *expires <= now) return false;
    return idle_ms(session, now) <= k_session_idle_limit_ms;
}

Json active_sessions(const LanState& state, std::uint64_t now) {
    Json out = Json::array();
    for (const Json& session : state.sessions) {
        if (is_active_session(session, now)) out.push_back(session);
    }
    return out;
}

Json public_account(const Json& account) {
    // Works on a copy, so the state keeps the secrets. Every other member goes through: a new
    // secret field has to be erased here too.
    Json out = account;
    if (out.is_object()) {
        out.erase("sel_hex");
        out.erase("pin_hash_hex");
        out.erase("mot_de_passe_hash_hex");
    }
    return out;
}

std::variant<Json, Response> authenticate(LanState& state, std::string_view token, std::uint64_t now) {
    if (token.empty()) return json_error(401, "Jeton de session manquant.");
    for (Json& session : state.sessions) {
        if (!session.is_object()) continue;
        const auto stored = session.find("token");
        // The type is tested before get_ref, which throws when the value is not a string.
        if (stored == session.end() || !stored->is_string() ||
            !equal_secret(stored->get_ref<const std::string&>(), token)) {
            continue;
        }
        if (is_true_field(session, "revoquee")) return json_error(401, "Session révoquée par le Propriétaire.");
        if (integer_field(session, "expire_le_ms").value_or(0) < now) {
            session["revoquee"] = true;
            return json_error(401, "Session expirée (durée maximale de 24 heures atteinte).");
        }
        // Exactly 300,000 ms of idleness still passes; one more ends the session.
        if (idle_ms(session, now) > k_session_idle_limit_ms) {
            session["revoquee"] = true;
            return json_error(401, "Session expirée après 5 minutes d'inactivité.");
        }
        const Json* account = account_by_id(state, session.value("compte_id", Json()));
        if (account == nullptr) return json_error(401, "Compte collaborateur introuvable.");
        if (!is_true_field(*account, "actif")) {
            session["revoquee"] = true;
            return json_error(401, "Ce compte a été révoqué par le Propriétaire.");
        }
        // Renewed only after every check has passed, so a refused request does not prolong a
        // session.
        session["derniere_activite_ms"] = now;
        // This is the whole account, salt and hashes included; public_account is what strips them.
        return *account;
    }
    return json_error(401, "Session inconnue ou expirée.");
}

bool revoke_sessions(LanState& state, std::string_view token) {
    bool matched = false;
    if (token.empty()) return false;
    // The loop goes on after a match, so that no session sharing the token stays usable.
    for (Json& session : state.sessions) {
        if (text_field(session, "token") == token) {
            session["revoquee"] = true;
            matched = true;
        }
    }
    return matched;
}

}  // namespace talvek::lan

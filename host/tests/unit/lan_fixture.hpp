#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "lan/lan_env.hpp"
#include "lan/lan_handlers.hpp"
#include "lan/lan_operations.hpp"
#include "lan/lan_state.hpp"
#include "lan/login_proof.hpp"
#include "lan/state_file.hpp"
#include "test_support.hpp"

namespace talvek::testing {

using Json = nlohmann::json;

// An account as the main device's store holds it; `extra` overrides or adds fields.
inline Json account(const std::string& identifiant, const std::string& role, Json extra = Json::object()) {
    Json a{{"id", "id-" + identifiant},
           {"identifiant", identifiant},
           {"nom_complet", "Nom " + identifiant},
           {"actif", true},
           {"sel_hex", "sel-" + identifiant},
           {"pin_hash_hex", "pin-" + identifiant},
           {"mot_de_passe_hash_hex", "mdp-" + identifiant},
           {"premier_acces", false}};
    if (!role.empty()) a["role"] = role;
    a.update(extra);
    return a;
}

// The state's module tables, as JSON.
inline Json tables_of(const LanState& state) {
    return lan::module_tables_json(state.published.tables());
}

// Replaces the state's module tables, as a test's starting point.
inline void set_tables(LanState& state, Json tables) {
    state.published.replace_tables(lan::module_tables_from_json(std::move(tables)));
}

// A LAN state with a clock the test moves, numbered tokens and a data folder of its own.
class LanFixture {
public:
    LanFixture() {
        env.now_ms = [this] { return now; };
        env.new_token = [this] { return std::string(60, 'a') + std::to_string(1000 + ++tokens); };
        env.app_data_dir = [this]() -> std::optional<std::filesystem::path> { return data.path(); };
        state.comptes = Json::array({
            account("awa", "operateur"),
            account("gest", "gestionnaire"),
            account("lect", "lecteur"),
            account("sansrole", ""),
            account("inconnu", "superutilisateur"),
            account("owner", "proprietaire", {{"mot_de_passe_hash_hex", ""}}),
            account("neuf", "operateur", {{"premier_acces", true}}),
            account("parti", "operateur", {{"actif", false}}),
        });
    }

    lan::Response call(lan::JsonHandler handler, const Json& body = Json::object(), const std::string& bearer = "",
                       const std::string& query = "", const std::string& peer = "10.0.0.7") {
        const lan::RouteInput input{body, bearer, query, peer};
        // As the server does once the lock is released: the disk first, then the answer.
        return lan::keep_state_file(*state.state_writer, handler(state, env, input));
    }

    // The main device's pull, with the state file written as the server writes it.
    Json pull() {
        std::uint64_t keep = 0;
        Json result = lan::pull_mutations(state, env, &keep);
        state.state_writer->keep(keep);
        return result;
    }

    static Json body_of(const lan::Response& response) { return Json::parse(response.body_text()); }

    // A sign-in body as a device builds it: a fresh challenge from the salt route and the proofs
    // of the PIN and password hashes it was given; `extra` adds or overrides fields.
    Json login_body(const std::string& identifiant, const std::string& pin_hash, const std::string& password_hash,
                    Json extra = Json::object()) {
        const Json salt = body_of(call(lan::handle_salt, Json::object(), "", "identifiant=" + identifiant));
        const std::string challenge = salt.value("challenge", "");
        Json body{{"identifiant", identifiant},
                  {"challenge", challenge},
                  {"preuve_pin", lan::sign_in_proof(pin_hash, challenge)},
                  {"preuve_mdp", lan::sign_in_proof(password_hash, challenge)}};
        body.update(extra);
        return body;
    }

    // Signs in with the fixture's secrets and answers the session token.
    std::string sign_in(const std::string& identifiant) {
        const auto response =
            call(lan::handle_login, login_body(identifiant, "pin-" + identifiant, "mdp-" + identifiant));
        return body_of(response).value("token", "");
    }

    std::filesystem::path state_file() const {
        return data.path() / "TALVEK" / state.identifiant_paquet / "wifi_state.json";
    }

    TempDir data;
    std::uint64_t now{1765000000000};
    unsigned tokens{0};
    lan::LanEnv env;
    LanState state;
};

}  // namespace talvek::testing

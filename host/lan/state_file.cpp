/*
 * Turns the shared host state into one JSON document for the writer and merges it back. Saving
 * takes two steps: stage_state_file serialises the content and gets its number, then
 * keep_state_file takes that number from a Response, waits for the disk and may swap the answer
 * for a refusal. load_state_file fills a state that may already hold data, then restarts the
 * change log from the resulting revision.
 */
#include "lan/state_file.hpp"

#include <fstream>
#include <iterator>

#include "app_identity.hpp"
#include "commands/name_cleaning.hpp"
#include "lan/json_fields.hpp"
#include "lan/lan_tables.hpp"

namespace talvek::lan {
// No callback, no folder from it and an empty folder all give nullopt, which stage_state_file
// turns into the number 0 and keep_state_file into no write at all.
std::optional<std::filesystem::path> state_file_path(const LanState& state, const LanEnv& env) {
    if (!env.app_data_dir) return std::nullopt;
    const auto base = env.app_data_dir();
    if (!base || base->empty()) return std::nullopt;
    return *base / k_maker_folder / clean_name(state.identifiant_paquet, k_app_identifier) / "wifi_state.json";
}

std::uint64_t stage_state_file(LanState& state, const LanEnv& env) {
    auto path = state_file_path(state, env);
    if (!path) return 0;
    const Json content{{"sessions", state.sessions},
                       {"applied_op_uuids", state.applied_operations},
                       {"revision", state.revision},
                       {"pending_mutations", state.pending_mutations},
                       {"decoy_secret", state.decoy_secret}};
    return state.state_writer->stage(std::move(*path), dump_json(content));
}

Response keep_state_file(StateFileWriter& writer, Response response) {
    if (response.keep_state == 0) return response;
    // The write comes first in the condition, so it is attempted even when the answer does not
    // depend on it; its failure counts only with keep_required.
    if (writer.keep(response.keep_state) || !response.keep_required) return response;
    return json_response(503, Json{{"ok", false}, {"erreur", k_not_kept}, {"reessayer", true}});
}

bool load_state_file(LanState& state, const LanEnv& env) {
    bool drawn = false;
    // Drawn once and kept in the file, so that an unknown identifier's decoy salt stays the same
    // across restarts, as a real account's does.
    auto ensure_decoy_secret = [&] {
        if (state.decoy_secret.empty()) {
            state.decoy_secret = env.new_token();
            drawn = true;
        }
        return drawn;
    };
    const auto path = state_file_path(state, env);
    if (!path) return ensure_decoy_secret();
    std::ifstream in(*path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that could not be opened becomes a null value and broken JSON a discarded one;
    // neither throws, and both leave at the next test.
    const Json file = in ? Json::parse(text, nullptr, /*allow_exceptions=*/false) : Json();
    if (file.is_discarded() || !file.is_object()) return ensure_decoy_secret();
    const std::uint64_t now = env.now_ms();

    if (const Json* sessions = field_of_type(file, "sessions", Json::value_t::array)) {
        Json kept = Json::array();
        for (const Json& session : *sessions) {
            if (is_true_field(session, "revoquee")) continue;
            // A session without an integer expiry is dropped, as is one that expires right now:
            // with now at 1000, 1000 goes and 1001 stays.
            const auto expires = integer_field(session, "expire_le_ms");
            if (expires && *expires > now) kept.push_back(session);
        }
        state.sessions = std::move(kept);
    }
    if (const Json* applied = field_of_type(file, "applied_op_uuids", Json::value_t::array)) {
        state.applied_operations.clear();
        for (const Json& id : *applied) {
            if (id.is_string()) state.applied_operations.push_back(id.get<std::string>());
        }
    }
    // The revision only moves up: 7 in the file against 9 in memory leaves 9.
    if (const auto revision = integer_field(file, "revision"); revision && *revision > state.revision) {
        state.revision = *revision;
    }
    if (const std::string secret = text_field(file, "decoy_secret"); !secret.empty()) state.decoy_secret = secret;
    // Changes a collaborator was told were saved survive a restart of the host. Pending
    // changes in memory are at least as recent as the file's.
    const Json* pending = field_of_type(file, "pending_mutations", Json::value_t::array);
    // When changes are already pending in memory the file's are ignored whole, not merged, and
    // nothing is replayed.
    if (pending != nullptr && !pending->empty() && state.pending_mutations.empty()) {
        for (const Json& mutation : *pending) {
            if (mutation.is_object()) state.pending_mutations.push_back(mutation);
        }
        replay_pending(state);
    }
    // What the change log knew belongs to the revisions before the file's: devices read the
    // whole snapshot once.
    state.change_log.restart(state.revision);
    return ensure_decoy_secret();
}

}  // namespace talvek::lan

// libFuzzer target: raw bytes from a network peer, split into reads as the input says, through
// the request reader, the route table and the JSON handlers, to the written answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "assets/embedded_assets.hpp"
#include "lan/http_request.hpp"
#include "lan/http_response.hpp"
#include "lan/lan_operations.hpp"
#include "lan/lan_routes.hpp"

namespace talvek {

// A tiny interface in place of the built one.
const EmbeddedFile k_embedded_files[] = {
    {"index.html", "<html><head></head><body></body></html>"},
    {"assets/app.js", "console.log(1)"},
};
const std::size_t k_embedded_file_count = 2;

}  // namespace talvek

namespace {

using talvek::lan::Json;

// Accounts of every role, an invitation and one session whose token a request can carry.
talvek::LanState make_template() {
    talvek::LanState state;
    const std::uint64_t now = 1765000000000;
    Json comptes = Json::array();
    for (const char* role : {"proprietaire", "gestionnaire", "operateur", "lecteur"}) {
        comptes.push_back({{"id", std::string("id-") + role},
                           {"identifiant", role},
                           {"role", role},
                           {"actif", true},
                           {"pin_hash_hex", "p"},
                           {"mot_de_passe_hash_hex", "m"},
                           {"sel_hex", "s"},
                           {"premier_acces", std::string(role) == "operateur"}});
    }
    talvek::lan::apply_snapshot(
        state, {{"comptes", comptes},
                {"invitations", Json::array({{{"code", "123456"}, {"identifiant", "lecteur"}, {"expire_le_ms", now}}})},
                {"tables", {{"projets_conventions_ong", Json::array({{{"id", "p1"}, {"version_enregistrement", 3}}})}}},
                {"structure", {{"nomOrganisme", "ONG"}}}});
    state.sessions.push_back({{"token", "tok"},
                              {"compte_id", "id-gestionnaire"},
                              {"identifiant", "gestionnaire"},
                              {"derniere_activite_ms", now},
                              {"expire_le_ms", now + 1000},
                              {"revoquee", false}});
    return state;
}

}  // namespace

// The fuzzing engine looks the entry point up by this name.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const talvek::LanState k_template = make_template();
    static const talvek::lan::FileSource k_files = [] {
        talvek::lan::FileSource files = talvek::lan::embedded_interface_files();
        files.disk_dir.clear();
        return files;
    }();
    static const talvek::lan::LanEnv k_env = [] {
        talvek::lan::LanEnv env;
        env.now_ms = [] { return std::uint64_t{1765000000500}; };
        env.new_token = [] { return std::string(64, 'a'); };
        return env;  // no data folder: no state file
    }();
    if (size == 0) return 0;

    // The first byte sets the size of each read, so split headers and bodies are explored.
    const std::size_t read_size = 1 + data[0] % 64 * 67;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);  // NOLINT
    talvek::lan::RequestReader reader;
    auto state = talvek::lan::RequestReader::State::NeedMore;
    for (std::size_t at = 0; at < bytes.size() && state == talvek::lan::RequestReader::State::NeedMore;
         at += read_size) {
        state = reader.feed(bytes.substr(at, read_size));
    }
    state = reader.finish();
    if (state != talvek::lan::RequestReader::State::Ready) return 0;

    talvek::SharedLanState shared;
    shared.state = k_template;
    const talvek::lan::RouteContext context{shared, k_env, k_files};
    const talvek::lan::Request& request = reader.request();
    const talvek::lan::Response response = talvek::lan::dispatch(request, "10.0.0.2", context);
    const std::string written = talvek::lan::serialize_response(response, request.method == "HEAD");
    if (written.rfind("HTTP/1.1 ", 0) != 0) __builtin_trap();
    // Whatever the request did, the state stays publishable and pullable.
    (void)talvek::lan::pull_mutations(shared.state, k_env);
    return 0;
}

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lan/address_probe.hpp"
#include "lan/interface_files.hpp"
#include "lan/lan_env.hpp"
#include "lan/lan_state.hpp"
#include "result.hpp"

namespace talvek::lan {

inline constexpr std::uint16_t k_default_port = 47820;

struct LanServerOptions {
    std::string bind_address{"0.0.0.0"};
    // Connections open at once; further ones are closed as soon as they are accepted.
    std::size_t max_connections{128};
    // Connections open at once from one address; further ones are closed when accepted.
    std::size_t max_connections_per_peer{16};
    // A read or write that makes no progress for this long ends the connection.
    std::chrono::milliseconds io_deadline{5000};
    // The whole request must have arrived this long after the connection was accepted, however
    // steadily its bytes trickle in.
    std::chrono::milliseconds request_deadline{10000};
    std::vector<std::pair<std::string, std::uint16_t>> probe_targets{k_probe_targets};
    // Threads answering connections. A change waits on its handler's thread for the state file to
    // reach the disk: enough of them keep the other devices' polls moving meanwhile.
    unsigned threads{8};
};

// The LAN server and the host commands that drive it. The server answers on its own threads;
// the commands are called from the window's thread. Its parts, as files: lan_server.cpp (start,
// stop, accepting), connection (one request read, answered and closed), lan_routes (the request
// handler), http_request (the parser), http_response (the reply), address_probe (the address to
// announce), lan_server_commands.cpp (what the host commands ask of it).
class LanServer {
public:
    LanServer(std::shared_ptr<SharedLanState> shared, LanEnv env, FileSource files, LanServerOptions options = {});
    ~LanServer();
    LanServer(const LanServer&) = delete;
    LanServer& operator=(const LanServer&) = delete;

    // demarrer_serveur_wifi: the server status, or the French failure.
    Result<nlohmann::json> start(std::uint16_t port, const std::string& snapshot_json);
    // arreter_serveur_wifi: stops accepting at once; connections already accepted finish.
    void stop();
    // etat_serveur_wifi
    nlohmann::json status();
    // adresse_serveur_wifi: {ip, port, url_base} announced while running; otherwise what a start
    // would announce now (the same probes, the default port).
    nlohmann::json address();
    // maj_snapshot_wifi: {ok, revision}, or the parser's failure.
    Result<nlohmann::json> publish_snapshot(const std::string& snapshot_json);
    // maj_changements_wifi: {ok, revision}, or the refusal (no whole snapshot yet, not a JSON
    // object).
    Result<nlohmann::json> publish_changes(const std::string& changes_json);
    // tirer_mutations_wifi
    nlohmann::json pull();
    // revoquer_session_wifi
    void revoke(std::string_view token);

private:
    struct Run;

    void accept(Run* run);
    void reap_finished_runs();

    std::shared_ptr<SharedLanState> shared_;
    LanEnv env_;
    FileSource files_;
    LanServerOptions options_;
    std::mutex control_;  // one start or stop at a time
    std::unique_ptr<Run> current_;
    std::list<std::unique_ptr<Run>> retired_;
};

}  // namespace talvek::lan

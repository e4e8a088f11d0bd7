// The host commands' side of the server: status and address, what the main device publishes
// and pulls, sessions revoked. Each holds the state's lock only around the state itself.
#include <malloc.h>

#include <mutex>

#include "lan/address_probe.hpp"
#include "lan/lan_operations.hpp"
#include "lan/lan_server.hpp"

namespace talvek::lan {

nlohmann::json LanServer::status() {
    const std::lock_guard lock(shared_->mutex);
    return server_status(shared_->state, shared_->running, env_.now_ms());
}

nlohmann::json LanServer::address() {
    if (shared_->running) {
        nlohmann::json status = this->status();
        if (status["actif"] == true) {
            return nlohmann::json{{"ip", status["ip"]}, {"port", status["port"]}, {"url_base", status["url_base"]}};
        }
    }
    // The probes open sockets: never under the state's lock.
    const std::string ip = announced_address(options_.probe_targets);
    return nlohmann::json{{"ip", ip}, {"port", k_default_port}, {"url_base", base_url(ip, k_default_port)}};
}

Result<nlohmann::json> LanServer::publish_snapshot(const std::string& snapshot_json) {
    // The heavy parsing and serialisation happen here, before the lock, on data no one else
    // sees yet.
    nlohmann::json snapshot;
    PreparedTables prepared;
    try {
        snapshot = parse_snapshot(snapshot_json, prepared);
    } catch (const nlohmann::json::exception& e) {
        return make_error("snapshot", std::string("Snapshot JSON invalide : ") + e.what());
    }
    std::uint64_t revision = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        apply_snapshot(shared_->state, std::move(snapshot), &prepared);
        revision = shared_->state.revision;
    }
    // What the snapshot replaced is freed here, outside the lock: tens of megabytes, handed back
    // to the system rather than kept by the allocator.
    snapshot = nlohmann::json();
    prepared = PreparedTables{};
    ::malloc_trim(0);
    return nlohmann::json{{"ok", true}, {"revision", revision}};
}

Result<nlohmann::json> LanServer::publish_changes(const std::string& changes_json) {
    nlohmann::json changes;
    try {
        changes = nlohmann::json::parse(changes_json);
    } catch (const nlohmann::json::exception& e) {
        return make_error("changements", std::string("Changements JSON invalides : ") + e.what());
    }
    std::uint64_t revision = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        if (auto refusal = apply_changes(shared_->state, std::move(changes))) {
            return make_error("changements", *refusal);
        }
        revision = shared_->state.revision;
    }
    return nlohmann::json{{"ok", true}, {"revision", revision}};
}

nlohmann::json LanServer::pull() {
    nlohmann::json result;
    std::uint64_t keep = 0;
    std::shared_ptr<StateFileWriter> writer;
    {
        const std::lock_guard lock(shared_->mutex);
        result = pull_mutations(shared_->state, env_, &keep);
        writer = shared_->state.state_writer;
    }
    writer->keep(keep);
    return result;
}

void LanServer::revoke(std::string_view token) {
    std::uint64_t keep = 0;
    std::shared_ptr<StateFileWriter> writer;
    {
        const std::lock_guard lock(shared_->mutex);
        keep = revoke_session(shared_->state, env_, token);
        writer = shared_->state.state_writer;
    }
    writer->keep(keep);
}

}  // namespace talvek::lan

#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lan/login_proof.hpp"
#include "lan/login_throttle.hpp"
#include "lan/record_shape.hpp"
#include "lan/snapshot_cache.hpp"

namespace talvek {

// What the main device last published and what collaborators sent, shared by the LAN server's
// threads and the LAN commands. Every access holds `mutex`.
struct LanState {
    std::string app_nom{"TALVEK"};
    std::string app_version{"1.2.0"};
    std::string identifiant_paquet{"com.talvek.app"};
    nlohmann::json structure = nlohmann::json::object();
    nlohmann::json comptes = nlohmann::json::array();
    nlohmann::json invitations = nlohmann::json::array();
    nlohmann::json tables = nlohmann::json::object();
    nlohmann::json tombstones = nlohmann::json::array();
    nlohmann::json sessions = nlohmann::json::array();
    nlohmann::json pending_mutations = nlohmann::json::array();
    std::vector<std::string> applied_operations;
    std::string ip{"127.0.0.1"};
    std::uint16_t port{47820};
    std::uint64_t revision{1};
    bool accounts_changed{false};
    bool invitations_changed{false};
    // What the server changed that the main device has not pulled yet: the `id` of every account
    // whose first access it recorded, the `code` of every invitation whose status it moved. A
    // snapshot is taken whole except for these, so that neither side's news is lost.
    std::set<std::string, std::less<>> first_access_accounts;
    std::set<std::string, std::less<>> changed_invitation_codes;
    // Field names a collaborator's record may carry, per module store, from the last snapshot
    // that named them; a store without names gets its values checked only.
    lan::ModuleFields champs_modules;

    // Serialised parts of the snapshot answer; every change to `tables`, `tombstones` or
    // `structure` tells it what moved.
    lan::SnapshotCache snapshot_cache;
    // Failed sign-ins by identifier and by peer address.
    lan::LoginThrottle login_throttle;
    // Unknown invitation codes tried, by peer address.
    lan::LoginThrottle join_throttle;
    // Wrong credentials per identifier since the last pull, for the owner to see.
    std::map<std::string, std::uint64_t, std::less<>> failed_sign_ins;
    // Challenges handed out by the salt route, each for one sign-in.
    lan::SignInChallenges challenges;
    // Drawn at the first salt request; the decoy salts of unknown identifiers derive from it.
    std::string decoy_secret;
};

// The managed state created before the window opens.
struct SharedLanState {
    std::atomic<bool> running{false};
    std::mutex mutex;
    LanState state;
};

}  // namespace talvek

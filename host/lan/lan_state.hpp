#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_identity.hpp"
#include "lan/change_log.hpp"
#include "lan/gzip_body.hpp"
#include "lan/login_proof.hpp"
#include "lan/login_throttle.hpp"
#include "lan/published_tables.hpp"
#include "lan/record_shape.hpp"
#include "lan/state_file_writer.hpp"

namespace talvek {

// What the main device last published and what collaborators sent, shared by the LAN server's
// threads and the LAN commands. Every access holds `mutex`.
struct LanState {
    // The application's identity until the main device publishes its own.
    std::string app_nom{k_product_name};
    std::string app_version{k_product_version};
    std::string identifiant_paquet{k_app_identifier};
    nlohmann::json comptes = nlohmann::json::array();
    nlohmann::json invitations = nlohmann::json::array();
    // The structure, the module tables and the deletion list as the main device published them,
    // with what collaborators changed, and the serialised snapshot answer kept beside them.
    lan::PublishedTables published;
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

    // What moved since each revision, for devices that ask only for that (`depuis`).
    lan::ChangeLog change_log;
    // Whether a whole snapshot was taken in this run: a publication of changes only needs one
    // to build on.
    bool has_full_snapshot{false};
    // Names this run of the server in snapshot answers (`serie`): revisions of another run are
    // other states, even when their numbers meet.
    std::string serie;
    // Failed sign-ins by identifier and by peer address.
    lan::LoginThrottle login_throttle;
    // Unknown invitation codes tried, by peer address.
    lan::LoginThrottle join_throttle;
    // Wrong credentials per identifier since the last pull, for the owner to see.
    std::map<std::string, std::uint64_t, std::less<>> failed_sign_ins;
    // Challenges handed out by the salt route, each for one sign-in.
    lan::SignInChallenges challenges;
    // The decoy salts of unknown identifiers derive from it. Drawn once and kept in the state
    // file, so that a restart changes no salt, known or not.
    std::string decoy_secret;
    // Writes the state file outside the lock; shared, so that it is reached without the lock.
    std::shared_ptr<lan::StateFileWriter> state_writer = std::make_shared<lan::StateFileWriter>();
};

// The managed state created before the window opens.
struct SharedLanState {
    std::atomic<bool> running{false};
    std::mutex mutex;
    LanState state;
    // Compressed pieces of answers, used outside `mutex`.
    lan::GzipPieces gzip;
};

}  // namespace talvek

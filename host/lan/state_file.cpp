#include "lan/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "commands/name_cleaning.hpp"
#include "lan/http_response.hpp"
#include "lan/json_fields.hpp"
#include "lan/lan_tables.hpp"
#include "platform/private_folders.hpp"

namespace talvek::lan {
namespace {

bool write_all(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> state_file_path(const LanState& state, const LanEnv& env) {
    if (!env.app_data_dir) return std::nullopt;
    const auto base = env.app_data_dir();
    if (!base || base->empty()) return std::nullopt;
    return *base / "TALVEK" / clean_name(state.identifiant_paquet, "com.talvek.app") / "wifi_state.json";
}

void save_state_file(const LanState& state, const LanEnv& env) {
    const auto path = state_file_path(state, env);
    if (!path) return;
    // Sessions, pending changes and the decoy secret: the folders are the owner's alone.
    const auto application = path->parent_path().parent_path();
    if (!make_private_folder(application).ok() || !make_private_folder(path->parent_path()).ok()) return;

    Json content{{"sessions", state.sessions},
                 {"applied_op_uuids", state.applied_operations},
                 {"revision", state.revision},
                 {"pending_mutations", state.pending_mutations}};
    if (!state.decoy_secret.empty()) content["decoy_secret"] = state.decoy_secret;
    const std::string bytes = dump_json(content);

    // mkstemp creates the file with owner-only permissions and a name no one else holds.
    std::string temporary = path->string() + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    temporary.assign(name.data());
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && write_all(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path->c_str()) != 0) {
        ::unlink(temporary.c_str());
    }
}

namespace {

void read_state_file(LanState& state, const LanEnv& env, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Json file = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (file.is_discarded() || !file.is_object()) return;
    const std::uint64_t now = env.now_ms();

    if (const std::string secret = text_field(file, "decoy_secret"); !secret.empty()) state.decoy_secret = secret;

    if (const Json* sessions = field_of_type(file, "sessions", Json::value_t::array)) {
        Json kept = Json::array();
        for (const Json& session : *sessions) {
            if (is_true_field(session, "revoquee")) continue;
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
    if (const auto revision = integer_field(file, "revision"); revision && *revision > state.revision) {
        state.revision = *revision;
    }
    // Changes a collaborator was told were saved survive a restart of the host. Pending
    // changes in memory are at least as recent as the file's.
    const Json* pending = field_of_type(file, "pending_mutations", Json::value_t::array);
    if (pending != nullptr && !pending->empty() && state.pending_mutations.empty()) {
        for (const Json& mutation : *pending) {
            if (mutation.is_object()) state.pending_mutations.push_back(mutation);
        }
        replay_pending(state);
    }
}

}  // namespace

void load_state_file(LanState& state, const LanEnv& env) {
    const auto path = state_file_path(state, env);
    if (!path) return;
    read_state_file(state, env, *path);
    // Drawn once and kept, so that an unknown identifier's decoy salt stays the same across
    // restarts, as a real account's does.
    if (state.decoy_secret.empty()) {
        state.decoy_secret = env.new_token();
        save_state_file(state, env);
    }
}

}  // namespace talvek::lan

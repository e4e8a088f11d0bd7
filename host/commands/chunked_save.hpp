#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "commands/command_table.hpp"
#include "commands/file_commands.hpp"
#include "platform/partial_file.hpp"

namespace talvek {

// Bounds of the saves written in pieces: a page cannot hold open files or memory without end.
struct ChunkedSaveLimits {
    // Saves open at once; a further one is refused until one ends or expires.
    std::size_t max_open{4};
    // Characters of base64 in one piece: keeps every bridge message under 16 MB.
    std::size_t max_piece_chars{std::size_t{15} * 1024 * 1024};
    // A save that received nothing for this long was abandoned by its page: its file is removed.
    std::chrono::seconds idle{std::chrono::minutes(10)};
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// A large file (a backup of hundreds of megabytes) saved as enregistrer_fichier_local saves it,
// but received in pieces, so that no bridge message holds the whole file: `begin` names the file
// and answers an id, `append` adds one piece of base64, `finish` puts the complete file in place of
// the target, `abort` drops it. Until `finish` the target is untouched and the bytes sit in a
// temporary file beside it; any failure, an abort or an expiry removes that file.
class ChunkedSaves {
public:
    explicit ChunkedSaves(FileCommandDeps deps, ChunkedSaveLimits limits = {}, SteadyClock clock = {});
    ~ChunkedSaves() = default;
    ChunkedSaves(const ChunkedSaves&) = delete;
    ChunkedSaves& operator=(const ChunkedSaves&) = delete;
    ChunkedSaves(ChunkedSaves&&) = delete;
    ChunkedSaves& operator=(ChunkedSaves&&) = delete;

    Result<Json> begin(const std::string& app_folder, const std::string& file_name);
    Result<Json> append(const std::string& id, const std::string& piece_base64);
    Result<Json> finish(const std::string& id, bool open_after);
    Result<Json> abort(const std::string& id);

    [[nodiscard]] std::size_t open_count() const;

private:
    struct Save {
        PartialFile file;
        std::chrono::steady_clock::time_point touched;
    };

    // Drops the saves idle for longer than the limit. Called with the lock held.
    void expire(std::chrono::steady_clock::time_point now);

    FileCommandDeps deps_;
    ChunkedSaveLimits limits_;
    SteadyClock clock_;
    mutable std::mutex lock_;
    std::map<std::string, Save, std::less<>> saves_;
};

inline constexpr const char* k_unknown_chunked_save =
    "Cet enregistrement de fichier est inconnu ou a expiré ; recommencez l'enregistrement.";

// commencer_fichier_local, ajouter_morceau_fichier_local, terminer_fichier_local,
// abandonner_fichier_local.
void register_chunked_save_commands(CommandTable& table, const std::shared_ptr<ChunkedSaves>& saves);

}  // namespace talvek

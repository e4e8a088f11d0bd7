#include "commands/chunked_save.hpp"

#include <random>
#include <utility>

#include "commands/base64.hpp"

namespace talvek {
namespace {

std::string new_id() {
    static constexpr std::string_view k_hex = "0123456789abcdef";
    std::random_device seed;
    std::uniform_int_distribution<std::size_t> pick(0, k_hex.size() - 1);
    std::string id;
    for (int i = 0; i < 32; ++i) id.push_back(k_hex[pick(seed)]);
    return id;
}

Error unknown_save() {
    return make_error("enregistrement_inconnu", k_unknown_chunked_save);
}

}  // namespace

ChunkedSaves::ChunkedSaves(FileCommandDeps deps, ChunkedSaveLimits limits, SteadyClock clock)
    : deps_(std::move(deps)), limits_(limits), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

void ChunkedSaves::expire(std::chrono::steady_clock::time_point now) {
    for (auto it = saves_.begin(); it != saves_.end();) {
        if (now - it->second.touched > limits_.idle) {
            it = saves_.erase(it);  // the partial file removes its temporary file
        } else {
            ++it;
        }
    }
}

Result<Json> ChunkedSaves::begin(const std::string& app_folder, const std::string& file_name) {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto now = clock_();
    expire(now);
    if (saves_.size() >= limits_.max_open) {
        return make_error("trop_enregistrements",
                          "Trop d'enregistrements de fichiers en cours ; réessayez quand ils seront terminés.");
    }
    const auto path = saved_file_path(deps_, app_folder, file_name);
    if (!path.ok()) return path.error();
    PartialFile file(path.value());
    if (auto failure = file.open()) return make_error("ecriture", "Écriture fichier impossible : " + *failure);
    std::string id = new_id();
    while (saves_.count(id) != 0) id = new_id();
    saves_.emplace(id, Save{std::move(file), now});
    return Json(id);
}

Result<Json> ChunkedSaves::append(const std::string& id, const std::string& piece_base64) {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto now = clock_();
    expire(now);
    const auto it = saves_.find(id);
    if (it == saves_.end()) return unknown_save();
    // A refused piece ends the save: the file could only be completed with a hole in it.
    if (piece_base64.size() > limits_.max_piece_chars) {
        saves_.erase(it);
        return make_error("morceau_trop_grand", "Morceau de fichier trop grand : " +
                                                    std::to_string(limits_.max_piece_chars) + " caractères au plus.");
    }
    auto decoded = decode_base64(piece_base64);
    if (!decoded.ok()) {
        saves_.erase(it);
        return decoded.error();
    }
    if (auto failure = it->second.file.append(decoded.value())) {
        saves_.erase(it);
        return make_error("ecriture", "Écriture fichier impossible : " + *failure);
    }
    it->second.touched = now;
    return Json(nullptr);
}

Result<Json> ChunkedSaves::finish(const std::string& id, bool open_after) {
    PartialFile file(std::filesystem::path{});
    {
        const std::lock_guard<std::mutex> guard(lock_);
        expire(clock_());
        const auto it = saves_.find(id);
        if (it == saves_.end()) return unknown_save();
        file = std::move(it->second.file);
        saves_.erase(it);
    }
    // Flushing hundreds of megabytes takes a while: done without the lock, so other saves go on.
    if (auto failure = file.commit()) return make_error("ecriture", "Écriture fichier impossible : " + *failure);
    if (open_after && deps_.open_path) {
        (void)deps_.open_path(file.target().string());  // the file is saved either way
    }
    return path_text(file.target());
}

Result<Json> ChunkedSaves::abort(const std::string& id) {
    const std::lock_guard<std::mutex> guard(lock_);
    expire(clock_());
    saves_.erase(id);  // an unknown or expired save has nothing left to remove
    return Json(nullptr);
}

std::size_t ChunkedSaves::open_count() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return saves_.size();
}

void register_chunked_save_commands(CommandTable& table, const std::shared_ptr<ChunkedSaves>& saves) {
    table.add({"commencer_fichier_local",
               {{"dossierApp", ArgType::Text}, {"nomFichier", ArgType::Text}},
               [saves](const Json& args) {
                   return saves->begin(args.at("dossierApp").get<std::string>(),
                                       args.at("nomFichier").get<std::string>());
               }});
    // Decoding and writing megabytes, then flushing the complete file, are done off the window's
    // thread (the message is then also parsed once rather than twice). The page sends a piece only
    // once the previous one was answered, so pieces still arrive in order.
    table.add({"ajouter_morceau_fichier_local",
               {{"id", ArgType::Text}, {"contenuBase64", ArgType::Text}},
               [saves](const Json& args) {
                   return saves->append(args.at("id").get<std::string>(),
                                        args.at("contenuBase64").get_ref<const std::string&>());
               },
               /*blocking=*/true});
    table.add({"terminer_fichier_local",
               {{"id", ArgType::Text}, {"ouvrirApres", ArgType::Boolean}},
               [saves](const Json& args) {
                   return saves->finish(args.at("id").get<std::string>(), args.at("ouvrirApres").get<bool>());
               },
               /*blocking=*/true});
    table.add({"abandonner_fichier_local", {{"id", ArgType::Text}}, [saves](const Json& args) {
                   return saves->abort(args.at("id").get<std::string>());
               }});
}

}  // namespace talvek

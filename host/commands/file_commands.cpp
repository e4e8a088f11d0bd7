/*
 * Saves files sent by the page under the user's documents and opens external addresses that match
 * an allowed prefix. A save decodes the content, cleans both names, creates the folder, replaces
 * the target and may then open it; each step returns its error before the next begins. The path
 * building and path text helpers are also used by the saves received in pieces, so both kinds of
 * save land in the same place and answer alike.
 */
#include "commands/file_commands.hpp"

#include <system_error>

#include "commands/base64.hpp"
#include "commands/name_cleaning.hpp"
#include "platform/safe_write.hpp"

namespace talvek {

Json path_text(const std::filesystem::path& path) {
    const Json text = path.string();
    // Writing the text out with replacement and parsing it back gives a string that is valid
    // UTF-8. Without this, a path with other bytes would make a later plain dump of the answer
    // throw.
    return Json::parse(text.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<std::filesystem::path> saved_file_path(const FileCommandDeps& deps, const std::string& app_folder,
                                              const std::string& file_name) {
    // Cleaning turns separators into underscores, so "a/b" becomes "a_b" and each name adds
    // exactly one level below the documents base.
    const std::string folder_name = clean_name(app_folder, deps.settings.default_folder_name);
    const std::string clean_file = clean_name(file_name, deps.settings.default_file_name);
    const UserFolders folders = resolve_user_folders(deps.env, deps.temp_dir());
    const std::filesystem::path folder = documents_base(folders) / folder_name;
    std::error_code ec;
    // A folder that already exists is not an error here, so repeated saves into it go through.
    std::filesystem::create_directories(folder, ec);
    if (ec) return make_error("dossier", "Création dossier impossible : " + ec.message());
    return folder / clean_file;
}

Result<Json> save_local_file(const FileCommandDeps& deps, const std::string& app_folder, const std::string& file_name,
                             const std::string& content_base64, bool open_after) {
    // Decoded first: content that cannot be decoded creates no folder either.
    auto decoded = decode_base64(content_base64);
    if (!decoded.ok()) return decoded.error();

    const auto path = saved_file_path(deps, app_folder, file_name);
    if (!path.ok()) return path.error();
    const std::filesystem::path& target = path.value();
    if (auto failure = replace_file(target, decoded.value())) {
        return make_error("ecriture", "Écriture fichier impossible : " + *failure);
    }
    if (open_after && deps.open_path) {
        (void)deps.open_path(target.string());  // the file is saved either way
    }
    return path_text(target);
}

Result<Json> open_external_url(const FileCommandDeps& deps, const std::string& url) {
    bool allowed = false;
    for (const auto& prefix : deps.settings.external_url_prefixes) {
        // A url shorter than the prefix simply compares unequal. The comparison is case-sensitive,
        // and an empty prefix list refuses every address.
        if (url.compare(0, prefix.size(), prefix) == 0) allowed = true;
    }
    if (!allowed) return make_error("url_refusee", k_external_url_refusal);
    if (!deps.open_url) return make_error("ouverture", "Ouverture externe impossible : aucun programme disponible");
    if (auto failure = deps.open_url(url)) return make_error("ouverture", "Ouverture externe impossible : " + *failure);
    return Json(nullptr);
}

void register_file_commands(CommandTable& table, const FileCommandDeps& deps) {
    // The handler captures the dependencies by copy, so the table stays usable after the caller's
    // own object is gone.
    table.add({"enregistrer_fichier_local",
               {{"dossierApp", ArgType::Text},
                {"nomFichier", ArgType::Text},
                {"contenuBase64", ArgType::Text},
                {"ouvrirApres", ArgType::Boolean}},
               [deps](const Json& args) {
                   return save_local_file(
                       deps, args.at("dossierApp").get<std::string>(), args.at("nomFichier").get<std::string>(),
                       args.at("contenuBase64").get<std::string>(), args.at("ouvrirApres").get<bool>());
               }});
    table.add({"ouvrir_url_externe", {{"url", ArgType::Text}}, [deps](const Json& args) {
                   return open_external_url(deps, args.at("url").get<std::string>());
               }});
}

}  // namespace talvek

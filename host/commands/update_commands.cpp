/*
 * Connects the page's two update commands to the updater, one fetching the manifest and the other
 * downloading and opening the installer. Both are marked blocking, so an asynchronous call runs
 * them off the caller's thread.
 */
#include "commands/update_commands.hpp"

namespace talvek {
namespace {

// Both commands answer their outcome as a JSON text, which the page parses.
Result<Json> as_text(Result<Json> result) {
    if (!result.ok()) return result;
    // Bytes that are not UTF-8 are replaced, since a plain dump would throw on them.
    return Json(result.value().dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

void register_update_commands(CommandTable& table, const UpdaterDeps& deps) {
    // The dependencies are captured by copy because the handler is itself copied into a detached
    // thread and cannot rely on the caller's object.
    table.add(
        {"verifier_manifeste_maj_http",
         {{"url", ArgType::Text}},
         [deps](const Json& args) { return as_text(fetch_update_manifest(deps, args.at("url").get<std::string>())); },
         /*blocking=*/true});
    table.add({"telecharger_et_lancer_maj_exe",
               {{"url", ArgType::Text},
                {"nomFichier", ArgType::Text},
                {"sha256Attendu", ArgType::Text},
                {"manifeste", ArgType::Text}},
               [deps](const Json& args) {
                   return as_text(download_and_open_installer(
                       deps, args.at("url").get<std::string>(), args.at("nomFichier").get<std::string>(),
                       args.at("sha256Attendu").get<std::string>(), args.at("manifeste").get<std::string>()));
               },
               /*blocking=*/true});
}

}  // namespace talvek

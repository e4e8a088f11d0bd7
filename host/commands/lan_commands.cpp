/*
 * Exposes the LAN server to the page as commands, each a thin call on one shared server object.
 * Results with content are dumped to JSON and sent as a string, while stopping and revoking answer
 * null. None of these commands is marked blocking, so their handlers run on the thread that
 * delivers the call.
 */
#include "commands/lan_commands.hpp"

#include "lan/http_response.hpp"

namespace talvek {
namespace {

// An error passes through unchanged; only a success is wrapped, becoming a JSON string that
// contains JSON rather than an object.
Result<Json> as_text(Result<Json> result) {
    if (!result.ok()) return result.error();
    return Json(lan::dump_json(result.value()));
}

}  // namespace

void register_lan_commands(CommandTable& table, lan::LanServer& server) {
    // The handlers hold the server by reference, so it must outlive the table and any copy of its
    // handlers.
    table.add({"demarrer_serveur_wifi",
               {{"port", ArgType::UInt16}, {"snapshotJson", ArgType::Text}},
               [&server](const Json& args) {
                   // Indexing a const JSON object requires the key to exist. The table's check
                   // guarantees that, and also that the port fits in 16 bits, so names here must
                   // match the declared list.
                   return as_text(server.start(args["port"].get<std::uint16_t>(),
                                               args["snapshotJson"].get_ref<const std::string&>()));
               }});
    table.add({"arreter_serveur_wifi", {}, [&server](const Json&) -> Result<Json> {
                   server.stop();
                   return Json();
               }});
    table.add({"etat_serveur_wifi", {}, [&server](const Json&) -> Result<Json> {
                   return Json(lan::dump_json(server.status()));
               }});
    table.add({"adresse_serveur_wifi", {}, [&server](const Json&) -> Result<Json> {
                   return Json(lan::dump_json(server.address()));
               }});
    table.add({"maj_snapshot_wifi", {{"snapshotJson", ArgType::Text}}, [&server](const Json& args) {
                   return as_text(server.publish_snapshot(args["snapshotJson"].get_ref<const std::string&>()));
               }});
    table.add({"maj_changements_wifi", {{"changesJson", ArgType::Text}}, [&server](const Json& args) {
                   return as_text(server.publish_changes(args["changesJson"].get_ref<const std::string&>()));
               }});
    table.add({"tirer_mutations_wifi", {}, [&server](const Json&) -> Result<Json> {
                   return Json(lan::dump_json(server.pull()));
               }});
    table.add({"revoquer_session_wifi", {{"token", ArgType::Text}}, [&server](const Json& args) -> Result<Json> {
                   server.revoke(args["token"].get_ref<const std::string&>());
                   return Json();
               }});
}

}  // namespace talvek

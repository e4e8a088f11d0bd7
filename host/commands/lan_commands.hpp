#pragma once

#include "commands/command_table.hpp"
#include "lan/lan_server.hpp"

namespace talvek {

// demarrer_serveur_wifi, arreter_serveur_wifi, etat_serveur_wifi, adresse_serveur_wifi,
// maj_snapshot_wifi, maj_changements_wifi, tirer_mutations_wifi, revoquer_session_wifi. JSON results travel as text,
// which the interface parses.
void register_lan_commands(CommandTable& table, lan::LanServer& server);

}  // namespace talvek

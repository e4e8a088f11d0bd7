#pragma once

#include "commands/command_table.hpp"
#include "updater/updater.hpp"

namespace talvek {

// verifier_manifeste_maj_http and telecharger_et_lancer_maj_exe, both run on a worker thread.
void register_update_commands(CommandTable& table, const UpdaterDeps& deps);

}  // namespace talvek

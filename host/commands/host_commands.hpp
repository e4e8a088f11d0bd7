#pragma once

#include "commands/command_table.hpp"
#include "commands/file_commands.hpp"

namespace talvek {

// The whole command set the window's bridge answers.
CommandTable build_host_commands(const FileCommandDeps& file_deps);

}  // namespace talvek

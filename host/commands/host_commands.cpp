#include "commands/host_commands.hpp"

namespace talvek {

CommandTable build_host_commands(const FileCommandDeps& file_deps) {
    CommandTable table;
    register_file_commands(table, file_deps);
    return table;
}

}  // namespace talvek

/*
 * Assembles the command table; the chunked save handlers share one state object, which lives as
 * long as any of them.
 */
#include "commands/host_commands.hpp"

#include <memory>

#include "commands/chunked_save.hpp"

namespace talvek {

CommandTable build_host_commands(const FileCommandDeps& file_deps) {
    CommandTable table;
    register_file_commands(table, file_deps);
    register_chunked_save_commands(table, std::make_shared<ChunkedSaves>(file_deps));
    return table;
}

}  // namespace talvek

#pragma once

#include <functional>
#include <memory>

#include "commands/command_table.hpp"
#include "commands/file_commands.hpp"
#include "host_settings.hpp"
#include "lan/lan_server.hpp"
#include "lan/lan_state.hpp"

namespace talvek {

// Everything the window needs once it opens: settings, the command table, the shared LAN state.
struct AppContext {
    HostSettings settings;
    CommandTable commands;
    std::shared_ptr<SharedLanState> lan;
    std::unique_ptr<lan::LanServer> lan_server;
};

// 8 MiB: building the context (the command table with its captured settings, the asset index)
// must not depend on the size of the caller's stack.
inline constexpr std::size_t k_context_stack_bytes = std::size_t{8} * 1024 * 1024;

// Runs `work` on a helper thread with a stack of `stack_bytes` and waits for it.
// Returns false when the thread could not be created.
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

std::unique_ptr<AppContext> build_app_context(std::shared_ptr<SharedLanState> lan, const Opener& opener);

}  // namespace talvek

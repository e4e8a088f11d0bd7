/*
 * Assembles the context the window works with, and lets a caller run work on a thread whose stack
 * size it picks. The host, update and LAN commands all go into one table, and the LAN server works
 * on the shared state handed in by the caller.
 */
#include "app_context.hpp"

#include "commands/host_commands.hpp"
#include "commands/lan_commands.hpp"
#include "commands/update_commands.hpp"

#include <pthread.h>

#include <utility>

namespace talvek {
namespace {

void* run_work(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread{};
    // `work` is passed by address, not copied: the join below keeps the caller waiting, so the
    // object outlives the thread.
    const bool created = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                         pthread_create(&thread, &attributes, run_work,
                                        const_cast<std::function<void()>*>(&work)) == 0;  // NOLINT
    pthread_attr_destroy(&attributes);
    if (!created) return false;
    pthread_join(thread, nullptr);
    return true;
}

std::unique_ptr<AppContext> build_app_context(std::shared_ptr<SharedLanState> lan, const Opener& opener) {
    auto context = std::make_unique<AppContext>();
    context->lan = std::move(lan);
    FileCommandDeps deps{process_environment(), [] { return system_temp_dir(process_environment()); },
                         context->settings, opener, opener};
    context->commands = build_host_commands(deps);
    register_update_commands(context->commands, UpdaterDeps{context->settings, deps.env, deps.temp_dir, run_process,
                                                            opener, platform_installer_format()});
    context->lan_server =
        std::make_unique<lan::LanServer>(context->lan, lan::system_lan_env(), lan::embedded_interface_files());
    // The LAN commands take the server by reference, so it must be built first; the context then
    // owns both.
    register_lan_commands(context->commands, *context->lan_server);
    return context;
}

}  // namespace talvek

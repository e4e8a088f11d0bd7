#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.hpp"
#include "app_identity.hpp"
#include "platform/main_window.hpp"
#include "platform/private_folders.hpp"
#include "platform/single_instance.hpp"

namespace {

// Exit status when building the application context failed (a thrown error, printed first),
// kept apart from 1, which the start-up failures the person can act on use (no data folder, no
// display): a launcher or a bug report tells a broken build from a broken set-up by it.
constexpr int k_exit_context_failed = 101;

struct Options {
    bool automation{false};
    bool version{false};
};

// --userprofile=DIR and --localappdata=DIR set the variables of the same name for this process,
// so a test can give each run its own documents and data folders.
Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--automation") {
            options.automation = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg.rfind("--userprofile=", 0) == 0) {
            setenv("USERPROFILE", std::string(arg.substr(14)).c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        } else if (arg.rfind("--localappdata=", 0) == 0) {
            setenv("LOCALAPPDATA", std::string(arg.substr(15)).c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
        }
    }
    return options;
}

// The web view's storage and the application's folder under the data folder (the local network
// state, downloaded updates) are owner-only before anything is written to them. Only the data
// folder itself is required: without the others the application still starts, and says why.
void protect_own_folders(const talvek::UserFolders& folders, const std::filesystem::path& data_dir) {
    std::vector<std::filesystem::path> own{data_dir / "webview", data_dir / "webview" / "cache"};
    for (const auto& folder : own) {
        if (const auto made = talvek::make_private_folder(folder); !made.ok()) {
            std::cerr << "Le dossier « " << folder.string() << " » n'a pas pu être protégé : " << made.error().message
                      << '\n';
        }
    }
    if (!folders.local_app_data) return;
    const auto shared = *folders.local_app_data / talvek::k_maker_folder;
    if (const auto made = talvek::make_private_tree(shared); !made.ok()) {
        std::cerr << "Le dossier « " << shared.string() << " » n'a pas pu être protégé : " << made.error().message
                  << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    if (options.version) {
        std::cout << talvek::k_product_name << ' ' << talvek::k_product_version << '\n';
        return 0;
    }
    if (options.automation) {
        // The WebDriver that started us owns our life: when it goes, we go.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    } else {
        // Either variable would open an inspector port on the user's machine.
        unsetenv("WEBKIT_INSPECTOR_SERVER");       // NOLINT(concurrency-mt-unsafe)
        unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");  // NOLINT(concurrency-mt-unsafe)
    }

    // The context is built on a thread of a known stack size, not on the main thread, whose stack
    // is whatever the launching environment set (ulimit -s, a service manager's limits). It needs
    // little today (under 10 KiB measured: no recursion, no JSON parsed, no GTK call), so the
    // fixed size only keeps start-up from depending on the launcher as the context grows.
    auto lan = std::make_shared<talvek::SharedLanState>();
    std::unique_ptr<talvek::AppContext> context;
    const bool ran = talvek::run_on_thread_with_stack(talvek::k_context_stack_bytes, [&] {
        try {
            context = talvek::build_app_context(lan, talvek::platform_opener());
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
        }
    });
    if (!ran) {
        std::cerr << "unable to create thread with 8MiB stack\n";
        return 1;
    }
    if (!context) {
        std::cerr << "the generated application context failed during creation\n";
        return k_exit_context_failed;
    }

    const talvek::EnvLookup env = talvek::process_environment();
    const talvek::UserFolders folders = talvek::resolve_user_folders(env, talvek::system_temp_dir(env));
    const auto data_dir = talvek::prepare_app_data_dir(folders, talvek::k_app_identifier);
    if (!data_dir.ok()) {
        std::cerr << data_dir.error().message << '\n';
        return 1;
    }
    protect_own_folders(folders, data_dir.value());
    const auto instance = talvek::InstanceClaim::claim(data_dir.value());
    if (instance.state() == talvek::InstanceClaim::State::HeldElsewhere) {
        (void)talvek::ask_instance_to_come_forward(data_dir.value());
        std::cerr << "TALVEK Ombrel Pro est déjà ouvert sur ce dossier de données : sa fenêtre est mise au "
                     "premier plan.\n";
        return 0;
    }
    if (instance.state() == talvek::InstanceClaim::State::Unavailable) {
        std::cerr << "Le verrou du dossier de données n'a pas pu être posé ; l'application démarre sans lui.\n";
    }

    if (!talvek::init_platform(argc, argv)) {
        std::cerr << "Erreur au démarrage de l'application TALVEK : aucun affichage n'est disponible. "
                     "Sans écran, lancez-la sous Xvfb : xvfb-run -a build/talvek-ombrel\n";
        return 1;
    }
    talvek::WindowOptions window_options;
    window_options.automation = options.automation;
    window_options.web_data_dir = data_dir.value() / "webview";
    window_options.raise_requests_fd = instance.raise_requests_fd();
    auto window = talvek::create_main_window(*context, window_options);
    if (!window) {
        std::cerr << "Erreur au démarrage de l'application TALVEK\n";
        return 1;
    }
    return window->run();
}

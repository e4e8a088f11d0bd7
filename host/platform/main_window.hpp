#pragma once

#include <filesystem>
#include <memory>

#include "app_context.hpp"
#include "commands/file_commands.hpp"

namespace talvek {

struct WindowOptions {
    // Lets WebKit's WebDriver drive the window. Only ever set by the --automation flag.
    bool automation{false};
    // Where the web view keeps IndexedDB and local storage.
    std::filesystem::path web_data_dir;
    // Readable when a later launch on the same data folder asks for the window; -1 for none.
    int raise_requests_fd{-1};
};

// The one window of the application. Each platform implements it in its own folder.
class MainWindow {
public:
    virtual ~MainWindow() = default;
    // Shows the window on the start page and runs the event loop until it closes.
    virtual int run() = 0;
};

// Prepares the platform's toolkit; false when no display can be opened.
bool init_platform(int& argc, char**& argv);

std::unique_ptr<MainWindow> create_main_window(AppContext& context, const WindowOptions& options);

// Opens a file path or an address with the desktop's default application, without any shell.
Opener platform_opener();

}  // namespace talvek

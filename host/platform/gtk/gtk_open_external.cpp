// Opening files and addresses through GIO's default-application lookup: the target is passed
// as a URI to the chosen program, never through a shell.
#include <gio/gio.h>

#include <string>

#include "platform/gtk/g_owned.hpp"
#include "platform/main_window.hpp"

namespace talvek {

Opener platform_opener() {
    return [](const std::string& target) -> std::optional<std::string> {
        std::string uri = target;
        if (!target.empty() && target.front() == '/') {
            GError* raw_error = nullptr;
            const GText file_uri(g_filename_to_uri(target.c_str(), nullptr, &raw_error));
            const GErrorOwned error(raw_error);
            if (!file_uri) return std::string(error ? error->message : "adresse de fichier invalide");
            uri = file_uri.get();
        }
        GError* raw_error = nullptr;
        const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error) != FALSE;
        const GErrorOwned error(raw_error);
        if (!launched) return std::string(error ? error->message : "aucune application disponible");
        return std::nullopt;
    };
}

}  // namespace talvek

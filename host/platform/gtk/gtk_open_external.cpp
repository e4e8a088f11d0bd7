// Opening files and addresses through GIO's default-application lookup: the target is passed
// as a URI to the chosen program, never through a shell.
#include <gio/gio.h>

#include <string>

#include "platform/main_window.hpp"

namespace talvek {

Opener platform_opener() {
    return [](const std::string& target) -> std::optional<std::string> {
        std::string uri = target;
        if (!target.empty() && target.front() == '/') {
            GError* error = nullptr;
            char* file_uri = g_filename_to_uri(target.c_str(), nullptr, &error);
            if (file_uri == nullptr) {
                std::string reason = error != nullptr ? error->message : "adresse de fichier invalide";
                if (error != nullptr) g_error_free(error);
                return reason;
            }
            uri = file_uri;
            g_free(file_uri);
        }
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error) == FALSE) {
            std::string reason = error != nullptr ? error->message : "aucune application disponible";
            if (error != nullptr) g_error_free(error);
            return reason;
        }
        return std::nullopt;
    };
}

}  // namespace talvek

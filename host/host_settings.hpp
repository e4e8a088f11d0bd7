#pragma once

#include <string>
#include <vector>

namespace talvek {

// Values that a deployment may need to change live here, with their defaults, instead of being
// scattered as literals through the commands.
struct HostSettings {
    // Addresses that ouvrir_url_externe may hand to the desktop: WhatsApp's click-to-chat links
    // and the publisher's web site. The check is a byte-exact, case-sensitive prefix match.
    std::vector<std::string> external_url_prefixes{"https://wa.me/", "https://www.talvek.org/"};
    // Origins of the publisher's update server, allowed as connection targets of the page.
    std::vector<std::string> update_origins{"https://talvek.org", "https://www.talvek.org"};
    // The update server's host, without its "www." label: the updater reaches only this host and
    // its "www." form, over HTTPS.
    std::string update_host{"talvek.org"};
    // The system's curl, found on the search path, fetches manifests and installers.
    std::string curl_program{"curl"};
    // Default names when a cleaned folder or file name is unusable.
    std::string default_folder_name{"TALVEK"};
    std::string default_file_name{"document-talvek.pdf"};
};

}  // namespace talvek

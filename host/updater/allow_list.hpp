#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talvek {

// The addresses the updater may reach, all built from the one update host setting: the host with
// and without its "www." label, over HTTPS only. Comparisons are byte for byte.
struct UpdateAllowList {
    std::vector<std::string> manifest_bases;
    std::vector<std::string> download_prefixes;
};

UpdateAllowList update_allow_list(std::string_view update_host);

// True when `url` begins with one of the manifest bases (any query may follow).
bool is_allowed_manifest_url(const UpdateAllowList& list, std::string_view url);

// True when `url` begins with "https://" + one of the two hosts + "/".
bool is_allowed_download_url(const UpdateAllowList& list, std::string_view url);

}  // namespace talvek

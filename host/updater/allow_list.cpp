/*
 * Expands one host name into the address prefixes accepted for manifests and for downloads, then
 * tests addresses against them. The lists travel as a plain value from the builder to the checks,
 * which keep no state.
 */
#include "updater/allow_list.hpp"

namespace talvek {
namespace {

constexpr std::string_view k_manifest_paths[] = {
    "/wp-json/talvek/v2/update/manifest",
    "/index.php?rest_route=/talvek/v2/update/manifest",
};

bool starts_with_any(const std::vector<std::string>& prefixes, std::string_view url) {
    for (const auto& prefix : prefixes) {
        if (url.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

}  // namespace

UpdateAllowList update_allow_list(std::string_view update_host) {
    std::string bare(update_host);
    if (bare.rfind("www.", 0) == 0) bare.erase(0, 4);
    UpdateAllowList list;
    for (const std::string& host : {bare, "www." + bare}) {
        const std::string origin = "https://" + host;
        for (const auto path : k_manifest_paths) list.manifest_bases.push_back(origin + std::string(path));
        list.download_prefixes.push_back(origin + "/");
    }
    return list;
}

bool is_allowed_manifest_url(const UpdateAllowList& list, std::string_view url) {
    return starts_with_any(list.manifest_bases, url);
}

bool is_allowed_download_url(const UpdateAllowList& list, std::string_view url) {
    return starts_with_any(list.download_prefixes, url);
}

}  // namespace talvek

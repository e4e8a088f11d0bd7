#pragma once

#include <string>
#include <string_view>

#include "host_settings.hpp"

namespace talvek {

// The window's own scheme; the page is served from app://localhost/.
inline constexpr std::string_view k_app_scheme = "app";
inline constexpr std::string_view k_app_origin = "app://localhost";

// The bridge answers whatever page the view shows, so the view only ever navigates to the
// application's own pages: not even to a blank, blob: or data: page, which would keep the bridge.
// The print frame is written into, never navigated.
bool is_allowed_navigation(std::string_view uri);

// The embedded file asked for by an app:// address: the decoded path without query or
// fragment, "" for the start page; `ok` is false for an address of another origin.
struct AssetRequest {
    bool ok{false};
    std::string path;
};
AssetRequest asset_request_for(std::string_view uri);

// The content security policy sent with the start page.
std::string content_security_policy(const HostSettings& settings);

}  // namespace talvek

/*
 * Decides which addresses belong to the application's own origin, maps them to asset paths and
 * builds the content security policy. Navigation and asset requests apply the same origin test.
 */
#include "platform/web_policy.hpp"

namespace talvek {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Decodes one pass only: "%41" becomes "A", while "%2541" becomes "%41". An incomplete or
// non-hexadecimal escape is kept as written.
std::string percent_decoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

bool is_allowed_navigation(std::string_view uri) {
    // The trailing slash stops a longer host name that merely begins with the origin from
    // matching.
    const std::string own = std::string(k_app_origin) + "/";
    return uri == k_app_origin || starts_with(uri, own);
}

AssetRequest asset_request_for(std::string_view uri) {
    const std::string own = std::string(k_app_origin) + "/";
    AssetRequest request;
    if (uri == k_app_origin) {
        request.ok = true;
        return request;
    }
    if (!starts_with(uri, own)) return request;
    std::string_view rest = uri.substr(own.size());
    // Cut before decoding, so an escaped "%3F" stays in the path as "?" rather than starting a
    // query.
    rest = rest.substr(0, rest.find_first_of("?#"));
    request.path = percent_decoded(rest);
    request.ok = true;
    return request;
}

std::string content_security_policy(const HostSettings& settings) {
    // An explicit connect-src replaces default-src for connections, so 'self' has to be repeated
    // here.
    std::string connect = "'self' " + std::string(k_app_origin);
    for (const auto& origin : settings.update_origins) connect += " " + origin;
    connect += " http://127.0.0.1:* http://localhost:*";
    return "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; "
           "img-src 'self' data: blob:; "
           "font-src 'self' data:; "
           "connect-src " +
           connect;
}

}  // namespace talvek

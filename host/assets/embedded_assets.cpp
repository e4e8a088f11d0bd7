/*
 * Answers requests for the built interface from memory: one function scans the generated table for
 * a path, the other derives a content type from the path's ending. Only the first strips slashes
 * and substitutes the start page, so "/" itself gets the default type.
 */
#include "assets/embedded_assets.hpp"

#include <array>
#include <utility>

#include "app_identity.hpp"

namespace talvek {

const EmbeddedFile* find_embedded_file(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) path = k_start_page;
    for (std::size_t i = 0; i < k_embedded_file_count; ++i) {
        if (k_embedded_files[i].path == path) return &k_embedded_files[i];
    }
    return nullptr;
}

std::string_view mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> k_types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    for (const auto& [extension, type] : k_types) {
        // The size test comes first because a path shorter than the extension would make the
        // subtraction wrap and substr throw. The match is case-sensitive: "a.PNG" gets the default
        // type.
        if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension) return type;
    }
    return "application/octet-stream";
}

}  // namespace talvek

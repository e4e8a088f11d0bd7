/*
 * Answers a GET for the interface's pages and files. serve_interface first sets apart application
 * pages, which get index.html repaired to valid UTF-8 and marked by inject_marker. Other paths
 * lose their leading slashes, are screened, and are then looked up among the embedded files before
 * read_under tries the disk folder. A path that is screened out gets the same 404 as a file that
 * is in neither place.
 */
#include "lan/interface_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <utility>

#include "assets/embedded_assets.hpp"
#include "lan/http_request.hpp"
#include "lan/text.hpp"

namespace talvek::lan {
namespace {

// A path whose last segment has no dot is taken for a page the interface routes itself:
// "/fiches/42" is one, "/assets/app.js" is a file. Under "/rejoindre-equipe/" a dot makes no
// difference.
bool is_application_page(std::string_view path) {
    if (path == "/" || path == "/rejoindre-equipe" || path.starts_with("/rejoindre-equipe/")) return true;
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.find('.') == std::string_view::npos;
}

Response not_found() {
    return text_response(404, k_type_text, "Not Found");
}

// Returns the whole file, or nothing when the folder is unset, the file is missing, it is not a
// regular file or it cannot be opened.
std::optional<std::string> read_under(const std::filesystem::path& dir, std::string_view relative) {
    if (dir.empty()) return std::nullopt;
    std::error_code ec;
    const auto root = std::filesystem::canonical(dir, ec);
    if (ec) return std::nullopt;
    // canonical resolves links and fails on a path that does not exist, so the comparison below
    // works on the real location.
    const auto file = std::filesystem::canonical(root / std::filesystem::path(relative), ec);
    if (ec) return std::nullopt;
    // A link inside the folder must not lead out of it.
    const auto [root_end, unused] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    // The paths are compared by component, not by character: for the root "/a/dist", the file
    // "/a/dist2/x" stops the match before root_end and is refused, although its text begins the
    // same way.
    if (root_end != root.end() || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// With NDEBUG defined disk_dir stays empty, read_under returns at once, and a file that is not
// embedded is a 404.
FileSource embedded_interface_files() {
    FileSource source;
    source.embedded = [](std::string_view path) -> std::optional<std::string_view> {
        if (path.empty()) return std::nullopt;
        const EmbeddedFile* file = find_embedded_file(path);
        if (file == nullptr) return std::nullopt;
        return file->data;
    };
#ifndef NDEBUG
    // Development builds also serve a freshly built interface from beside the build folder;
    // a release serves only what it embeds.
    source.disk_dir = "../dist";
#endif
    return source;
}

std::string inject_marker(std::string_view page) {
    static constexpr std::string_view k_head_end = "</head>";
    if (page.find(k_head_end) == std::string_view::npos) return std::string(k_lan_marker) + std::string(page);
    std::string out;
    out.reserve(page.size() + k_lan_marker.size());
    std::size_t from = 0;
    for (std::size_t at = page.find(k_head_end); at != std::string_view::npos; at = page.find(k_head_end, from)) {
        out.append(page.substr(from, at - from));
        out.append(k_lan_marker);
        out.append(k_head_end);
        // The search resumes behind the tag just copied; otherwise it would find the same tag
        // again without end.
        from = at + k_head_end.size();
    }
    out.append(page.substr(from));
    return out;
}

std::string_view interface_content_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> k_types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "application/javascript; charset=utf-8"},
        {".mjs", "application/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".json", "application/json; charset=utf-8"},
        {".woff2", "font/woff2"},
        {".ico", "image/x-icon"},
    }};
    // The shortest suffix in the table, ".js", has three characters.
    if (path.size() < 3) return "application/octet-stream";
    const std::string lower = ascii_lower(path);
    // No suffix in the table is the end of another ("a.mjs" does not end in ".js"), so the order
    // of the entries does not matter.
    for (const auto& [suffix, type] : k_types) {
        if (lower.ends_with(suffix)) return type;
    }
    return "application/octet-stream";
}

Response serve_interface(std::string_view path, const FileSource& files) {
    if (is_application_page(path)) {
        const auto page = files.embedded ? files.embedded("index.html") : std::nullopt;
        if (!page) return text_response(404, k_type_text, "index.html introuvable");
        return text_response(200, k_type_html, inject_marker(repair_utf8(*page)));
    }
    // Embedded files are keyed without a leading slash, and joining an absolute path to the disk
    // folder would replace the folder.
    std::string_view relative = path;
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    const bool drive = relative.size() >= 2 && relative[1] == ':';
    // Two dots are refused wherever they stand, so a file named "a..b.js" cannot be served either.
    if (relative.find("..") != std::string_view::npos || drive || relative.starts_with('\\') ||
        relative.find('\0') != std::string_view::npos || std::filesystem::path(relative).is_absolute()) {
        return not_found();
    }
    if (auto embedded = files.embedded ? files.embedded(relative) : std::nullopt) {
        return text_response(200, interface_content_type(relative), std::string(*embedded));
    }
    if (auto on_disk = read_under(files.disk_dir, relative)) {
        return text_response(200, interface_content_type(relative), std::move(*on_disk));
    }
    return not_found();
}

}  // namespace talvek::lan

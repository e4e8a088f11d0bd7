#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lan/http_response.hpp"

namespace talvek::lan {

// Where the interface's files come from: the copy embedded in the host, then a folder on disk.
struct FileSource {
    // Bytes of the embedded file at a relative path ("assets/x.js"), if embedded.
    std::function<std::optional<std::string_view>(std::string_view)> embedded;
    // Files not embedded are read under this folder (never outside it); empty: none.
    std::filesystem::path disk_dir;
};

// The host's embedded interface, and "../dist" from the working directory.
FileSource embedded_interface_files();

// Tells the page it was loaded from a main device's LAN server.
inline constexpr std::string_view k_lan_marker = R"(<meta name="talvek-wifi-host" content="1" />)";

// The marker before every "</head>", or in front of the page when it has none.
std::string inject_marker(std::string_view page);

// Content type by the end of the lower-cased path.
std::string_view interface_content_type(std::string_view path);

// The answer to a GET of `path` that no API route took.
Response serve_interface(std::string_view path, const FileSource& files);

}  // namespace talvek::lan

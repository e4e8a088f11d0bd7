#pragma once

#include <cstddef>
#include <string_view>

namespace talvek {

// One file of the built interface, compiled into the binary.
struct EmbeddedFile {
    std::string_view path;  // relative to dist/, with "/" separators, e.g. "assets/index-x.js"
    std::string_view data;
};

// Generated at build time from dist/.
extern const EmbeddedFile k_embedded_files[];
extern const std::size_t k_embedded_file_count;

// The embedded file at `path` ("" or "/" mean the start page); nullptr when there is none.
const EmbeddedFile* find_embedded_file(std::string_view path);

// MIME type by file extension, "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view path);

}  // namespace talvek

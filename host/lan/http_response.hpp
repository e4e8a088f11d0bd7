#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvek::lan {

using Json = nlohmann::json;
using SharedText = std::shared_ptr<const std::string>;

inline constexpr std::string_view k_type_json = "application/json; charset=utf-8";
inline constexpr std::string_view k_type_text = "text/plain";
inline constexpr std::string_view k_type_html = "text/html; charset=utf-8";

// An answer. The body is a sequence of shared pieces so that a large cached serialisation is
// sent to many devices without being copied for each.
struct Response {
    int status{200};
    std::string content_type;
    std::vector<SharedText> body;
    // "gzip" when the body is compressed; empty otherwise.
    std::string content_encoding;
    // The state file's content this answer reports on, to be on disk before it goes out (0:
    // none). Without `keep_required` the answer goes out even when the write fails.
    std::uint64_t keep_state{0};
    bool keep_required{false};

    [[nodiscard]] std::size_t body_size() const;
    [[nodiscard]] std::string body_text() const;
};

std::string_view reason_phrase(int status);

// Status line and the four header lines, ended by the empty line.
std::string response_head(const Response& response);

// Head and, unless `head_only`, the body, as one text.
std::string serialize_response(const Response& response, bool head_only);

// Compact JSON; text that is not UTF-8 is replaced rather than refused.
std::string dump_json(const Json& value);

Response text_response(int status, std::string_view content_type, std::string body);
Response json_response(int status, const Json& value);
// {"ok": false, "erreur": message}
Response json_error(int status, std::string_view message);

}  // namespace talvek::lan

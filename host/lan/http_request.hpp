#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvek::lan {

// A header block that has not ended after this many bytes is abandoned.
inline constexpr std::size_t k_max_header_bytes = 65535;
// Declared body lengths are cut to this.
inline constexpr std::uint64_t k_max_body_bytes = 4194304;
// Bytes asked of the socket per read.
inline constexpr std::size_t k_read_chunk_bytes = 4096;

struct Request {
    std::string method;
    std::string target;
    std::string path;   // the target up to its first "?", percent-decoded
    std::string query;  // raw text after the first "?"
    std::string bearer;
    std::string host;          // the Host header as sent; empty when absent
    std::string origin;        // the Origin header as sent; empty when absent
    std::string content_type;  // the Content-Type header as sent
    bool accepts_gzip{false};  // the Accept-Encoding header names gzip (not with q=0)
    std::uint64_t content_length{0};
    std::string body;
};

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string repair_utf8(std::string_view bytes);

// "+" becomes a space, "%" and two hexadecimal digits the byte they give (any other "%" stays),
// then the bytes are read as UTF-8.
std::string percent_decode(std::string_view text);

// Decimal with an optional leading "+"; anything else, or an overflow, is not a length.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The value of the first parameter of `query` named exactly `name`, decoded; empty when absent.
std::string query_parameter(std::string_view query, std::string_view name);

// Whether a Host header names this server as a device on the office network would: an IP
// address, `localhost`, or a name under `.local`, `.test`, `.localhost` or `.home.arpa`, with or
// without a port. Any other name is a page that had its own name resolved to this server.
bool is_local_host(std::string_view host);

// Whether an Origin header is the page's own: "http://" and the Host, in any letter case.
bool is_same_origin(std::string_view origin, std::string_view host);

// Whether an Accept-Encoding value accepts gzip.
bool accepts_gzip(std::string_view accept_encoding);

// `application/json`, with or without parameters.
bool is_json_content_type(std::string_view content_type);

// Reads the request line and headers of a complete header block (ending with CR LF CR LF).
// No method or no target: nothing.
std::optional<Request> parse_head(std::string_view head);

// Turns the bytes of one connection into one request, however the reads split them.
class RequestReader {
public:
    enum class State { NeedMore, Ready, Close };

    // Bytes just received.
    State feed(std::string_view bytes);
    // The peer closed, or a read failed or timed out: a request whose header block ended is
    // served with the body received so far; otherwise the connection closes without an answer.
    State finish();

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] Request& request() { return request_; }

private:
    State complete_body();

    std::string buffer_;
    bool head_done_{false};
    State state_{State::NeedMore};
    Request request_;
};

}  // namespace talvek::lan

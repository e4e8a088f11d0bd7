/*
 * Turns the bytes of one connection into a Request, and holds the header checks that go with it.
 * RequestReader::feed gathers bytes until the blank line, has parse_head decode the head once,
 * then fills the body until complete_body sees the expected length. finish settles the state when
 * input ends early. The head goes through repair_utf8, while the body is kept byte for byte. The
 * other functions work on their arguments alone and share no state.
 */
#include "lan/http_request.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "lan/text.hpp"

namespace talvek::lan {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The views point into the line, so they live no longer than its text. Runs of whitespace count as
// one separator.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The sequence at `i`: its length and whether it is valid UTF-8. An invalid one is as long as
// its longest prefix that could still have begun a valid sequence, so one U+FFFD replaces it.
std::pair<std::size_t, bool> next_sequence(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {1, true};
    std::size_t length = 0;
    // These bounds apply to the second byte only. Narrowing them refuses overlong forms (after E0
    // and F0), surrogates (after ED) and values above U+10FFFF (after F4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= s.size()) return {k, false};
        const auto b = static_cast<unsigned char>(s[i + k]);
        // The offending byte is not consumed: for E2 82 41 the result is length 2, and the 'A' is
        // read next as a sequence of its own.
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return {k, false};
    }
    return {length, true};
}

}  // namespace

// Each sequence is at least one byte long, so the loop ends. The result can outgrow the reserved
// size, since one bad byte becomes three.
std::string repair_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto [length, valid] = next_sequence(bytes, i);
        if (valid) {
            out.append(bytes.substr(i, length));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        i += length;
    }
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, an 'A'. A '%' without two hex digits after it falls to
            // the last branch and stays as written.
            bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    // Repaired only after decoding, because one character may be spread over several escapes:
    // "%C3%A9" is a single letter.
    return repair_utf8(bytes);
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n never wraps. With n at 1844674407370955161, a digit of 5
        // still fits the maximum exactly and 6 is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// The first match wins, and names are compared undecoded. A missing parameter and an empty one
// both give an empty string.
std::string query_parameter(std::string_view query, std::string_view name) {
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        const std::size_t eq = part.find('=');
        if (part.substr(0, eq) == name) {
            return eq == std::string_view::npos ? std::string() : percent_decode(part.substr(eq + 1));
        }
        if (amp == std::string_view::npos) return {};
        query.remove_prefix(amp + 1);
    }
}

namespace {

bool is_ipv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        const auto value = parse_content_length(part);
        // The '+' test is needed because parse_content_length accepts one in front.
        if (part.empty() || part.size() > 3 || part.front() == '+' || !value || *value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) return parts == 4;
        text.remove_prefix(dot + 1);
    }
}

// Checks the characters only, without parsing the address. Requiring a colon keeps a bracketed
// IPv4 address out.
bool is_ipv6_text(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos &&
           text.find(':') != std::string_view::npos;
}

bool is_port(std::string_view text) {
    return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

// Takes a Host value with an optional port. An IPv4 literal passes whatever its range, while a
// name must be localhost or end in one of the listed suffixes.
bool is_local_host(std::string_view host) {
    std::string_view name = host;
    if (name.starts_with('[')) {
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = name.substr(close + 1);
        return is_ipv6_text(name.substr(1, close - 1)) &&
               (rest.empty() || (rest.front() == ':' && is_port(rest.substr(1))));
    }
    // Cuts at the last colon, so an IPv6 address without brackets keeps another one and fails the
    // character test below: "::1" leaves ":".
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        if (!is_port(name.substr(colon + 1))) return false;
        name = name.substr(0, colon);
    }
    // The fully qualified form "nas.local." must match like "nas.local". The port is already gone
    // here, so "nas.local.:80" works too.
    if (name.ends_with('.')) name.remove_suffix(1);
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                            std::string_view::npos) {
        return false;
    }
    if (is_ipv4(name)) return true;
    const std::string lower = ascii_lower(name);
    if (lower == "localhost") return true;
    for (const std::string_view suffix : {".local", ".test", ".localhost", ".home.arpa"}) {
        // The strict size comparison demands something before the suffix: ".local" alone is
        // refused.
        if (lower.size() > suffix.size() && lower.ends_with(suffix)) return true;
    }
    return false;
}

bool is_same_origin(std::string_view origin, std::string_view host) {
    static constexpr std::string_view k_scheme = "http://";
    // Must come first: it guarantees that the origin is long enough for the substr calls, which
    // throw when they start past the end. A missing origin fails here.
    return origin.size() == k_scheme.size() + host.size() &&
           ascii_lower(origin.substr(0, k_scheme.size())) == k_scheme &&
           ascii_lower(origin.substr(k_scheme.size())) == ascii_lower(host);
}

// The first item named gzip decides, and later ones are not looked at. A "*" does not count as
// gzip.
bool accepts_gzip(std::string_view accept_encoding) {
    std::string_view rest = accept_encoding;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        if (ascii_lower(trim(item.substr(0, semicolon))) != "gzip") continue;
        if (semicolon == std::string_view::npos) return true;
        // "q=0" (however written: 0, 0.0, 0.000) refuses it.
        const std::string weight = ascii_lower(trim(item.substr(semicolon + 1)));
        if (weight.rfind("q=", 0) != 0) return true;
        // Starts after "q=" and looks for anything but zeros and dots: "q=0.5" finds the 5 and
        // accepts, "q=0.000" finds nothing and refuses, as does a bare "q=".
        return weight.find_first_not_of("0.", 2) != std::string::npos;
    }
    return false;
}

bool is_json_content_type(std::string_view content_type) {
    const std::string_view media = trim(content_type.substr(0, content_type.find(';')));
    return ascii_lower(media) == "application/json";
}

// Gives nothing when the first line has fewer than two words; a protocol version is not required.
// When a header is repeated, the later value replaces the earlier one, except that an unusable
// authorization value leaves the bearer as it was.
std::optional<Request> parse_head(std::string_view head) {
    const std::string text = repair_utf8(head);
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        // Lines may end in a bare LF as well as CRLF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
    }
    if (lines.empty()) return std::nullopt;
    const auto request_line = words(lines.front());
    if (request_line.size() < 2) return std::nullopt;

    Request request;
    request.method = std::string(request_line[0]);
    request.target = std::string(request_line[1]);
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    request.path = percent_decode(target.substr(0, question));
    // Left encoded for query_parameter: decoded here, an escaped '&' inside a value would turn
    // into a separator.
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = ascii_lower(trim(line.substr(0, colon)));
        const std::string_view value = trim(line.substr(colon + 1));
        if (name == "authorization") {
            if (value.size() >= 7 && (value.substr(0, 7) == "Bearer " || value.substr(0, 7) == "bearer ")) {
                request.bearer = std::string(trim(value.substr(7)));
            }
        } else if (name == "host") {
            request.host = std::string(value);
        } else if (name == "origin") {
            request.origin = std::string(value);
        } else if (name == "content-type") {
            request.content_type = std::string(value);
        } else if (name == "accept-encoding") {
            request.accepts_gzip = accepts_gzip(value);
        } else if (name == "content-length") {
            if (const auto length = parse_content_length(value)) {
                // A larger length is lowered to the cap, so the reader stops there and the rest of
                // the body is not kept.
                request.content_length = std::min(*length, k_max_body_bytes);
            } else {
                // An unreadable length counts as no body, so the request is ready as soon as its
                // head is.
                request.content_length = 0;
            }
        }
    }
    return request;
}

RequestReader::State RequestReader::feed(std::string_view bytes) {
    if (state_ != State::NeedMore) return state_;
    if (head_done_) {
        // Cannot wrap below zero: both places that fill the body cut it at content_length.
        const std::size_t wanted = request_.content_length - request_.body.size();
        request_.body.append(bytes.substr(0, wanted));
        return complete_body();
    }
    // The end mark may be split between reads, say "\r\n\r" then "\n". Going back three bytes
    // finds it without searching the whole buffer again.
    const std::size_t searched = buffer_.size() >= 3 ? buffer_.size() - 3 : 0;
    buffer_.append(bytes);
    const std::size_t end = buffer_.find("\r\n\r\n", searched);
    if (end == std::string::npos) {
        if (buffer_.size() > k_max_header_bytes) state_ = State::Close;
        return state_;
    }
    auto parsed = parse_head(std::string_view(buffer_).substr(0, end + 4));
    if (!parsed) {
        state_ = State::Close;
        return state_;
    }
    // The Request owns copies of its strings, so clearing buffer_ below does not affect it.
    request_ = std::move(*parsed);
    head_done_ = true;
    const std::string_view after = std::string_view(buffer_).substr(end + 4);
    // Bytes that came along with the head start the body, and those past the expected length are
    // dropped. This must happen before buffer_ is cleared, as the view points into it.
    request_.body.assign(after.substr(0, request_.content_length));
    buffer_.clear();
    buffer_.shrink_to_fit();
    return complete_body();
}

// Called when no more bytes will come. With a complete head the request is answered even if its
// body is short; without one there is nothing to answer. A state already settled is kept.
RequestReader::State RequestReader::finish() {
    if (state_ == State::NeedMore) state_ = head_done_ ? State::Ready : State::Close;
    return state_;
}

RequestReader::State RequestReader::complete_body() {
    // With a length of zero this holds at once, so a request without a body does not wait for
    // another read.
    if (request_.body.size() >= request_.content_length) state_ = State::Ready;
    return state_;
}

}  // namespace talvek::lan

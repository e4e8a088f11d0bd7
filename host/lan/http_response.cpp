/*
 * Builds answers and lays them out as the bytes of an HTTP/1.1 reply. json_error passes through
 * json_response, dump_json and text_response, which leaves a body of one shared piece; a caller
 * may also fill the body with several pieces itself. response_head adds up the pieces for the
 * length it announces, and serialize_response puts them after the head. No state is kept between
 * calls, but the body must be complete before the head is made.
 */
#include "lan/http_response.hpp"

namespace talvek::lan {

// Adds the lengths without joining the pieces. A piece is dereferenced unchecked, so the body must
// not hold a null pointer; an empty body gives 0.
std::size_t Response::body_size() const {
    std::size_t size = 0;
    for (const auto& piece : body) size += piece->size();
    return size;
}

std::string Response::body_text() const {
    std::string text;
    text.reserve(body_size());
    for (const auto& piece : body) text += *piece;
    return text;
}

// A status without its own case is sent with its own number but the phrase of 500, so a newly used
// status needs a case here.
std::string_view reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 415:
            return "Unsupported Media Type";
        case 421:
            return "Misdirected Request";
        case 503:
            return "Service Unavailable";
        default:
            return "Internal Server Error";
    }
}

namespace {

// On every answer: the page and its scripts come from this server only and may not be framed by
// another page; a file is never read as another type than the one given. Inline styles stay
// allowed: the page's first paint and the document viewer use a <style> element.
constexpr std::string_view k_security_headers =
    "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; frame-src 'self' blob:; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n";

}  // namespace

// Header values are inserted as they stand: content_type and content_encoding must not contain a
// line break, which would end the header early.
std::string response_head(const Response& response) {
    std::string head = "HTTP/1.1 ";
    head += std::to_string(response.status);
    head += ' ';
    head += reason_phrase(response.status);
    head += "\r\nContent-Type: ";
    head += response.content_type;
    if (!response.content_encoding.empty()) {
        head += "\r\nContent-Encoding: ";
        head += response.content_encoding;
        head += "\r\nVary: Accept-Encoding";
    }
    // Counts the bytes as they are sent, thus after compression when content_encoding is set.
    head += "\r\nContent-Length: ";
    head += std::to_string(response.body_size());
    head += "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    head += k_security_headers;
    head += "\r\n";
    return head;
}

// With head_only the head still announces the length of the body that is left out, as HTTP allows
// for a HEAD request.
std::string serialize_response(const Response& response, bool head_only) {
    std::string out = response_head(response);
    if (!head_only) out += response.body_text();
    return out;
}

std::string dump_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Response text_response(int status, std::string_view content_type, std::string body) {
    Response response;
    response.status = status;
    response.content_type = std::string(content_type);
    response.body.push_back(std::make_shared<const std::string>(std::move(body)));
    return response;
}

Response json_response(int status, const Json& value) {
    return text_response(status, k_type_json, dump_json(value));
}

Response json_error(int status, std::string_view message) {
    return json_response(status, Json{{"ok", false}, {"erreur", message}});
}

}  // namespace talvek::lan

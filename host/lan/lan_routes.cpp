#include "lan/lan_routes.hpp"

#include <exception>
#include <mutex>

namespace talvek::lan {
namespace {

const Route* find_route(const Request& request) {
    for (const Route& route : k_routes) {
        if (route.method == request.method && (route.path.empty() || route.path == request.path)) return &route;
    }
    return nullptr;
}

// Records are stored and serialised again by recursive code: a body nested deeper than any
// record needs is read as no JSON at all.
bool nesting_within(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

Response internal_error() {
    return json_error(500, "Erreur interne du serveur Wi-Fi local.");
}

}  // namespace

Response dispatch(const Request& request, std::string_view peer, const RouteContext& context) {
    try {
        const Route* route = find_route(request);
        if (route == nullptr) return text_response(405, k_type_text, "Method Not Allowed");
        switch (route->kind) {
            case RouteKind::Preflight:
                return text_response(204, k_type_text, "");
            case RouteKind::InterfaceFiles:
                return serve_interface(request.path, context.files);
            case RouteKind::JsonRoute:
                break;
        }
        Json body = nesting_within(request.body, k_max_body_nesting)
                        ? Json::parse(request.body, nullptr, /*allow_exceptions=*/false)
                        : Json::object();
        if (body.is_discarded() || !body.is_object()) body = Json::object();
        const RouteInput input{body, request.bearer, request.query, peer};
        const std::lock_guard lock(context.shared.mutex);
        return route->handler(context.shared.state, context.env, input);
    } catch (const std::exception&) {
        return internal_error();
    }
}

}  // namespace talvek::lan

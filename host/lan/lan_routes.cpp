#include "lan/lan_routes.hpp"

#include "lan/state_file.hpp"

#include <exception>
#include <mutex>
#include <optional>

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

// Who may talk to the server at all. A browser always names the server it thinks it talks to
// (Host) and, for a page's writes, the page's own origin (Origin): a page of another site whose
// name was pointed at this device, or that sends to it from elsewhere, is refused here. A
// request with no Host comes from no browser and is let through.
std::optional<Response> caller_refusal(const Request& request) {
    if (!request.host.empty() && !is_local_host(request.host)) {
        return json_error(421, "Adresse inattendue : ouvrez l'application à l'adresse donnée par l'appareil maître.");
    }
    if (!request.origin.empty() && !is_same_origin(request.origin, request.host)) {
        return json_error(403, "Requête refusée : elle ne vient pas d'une page de l'appareil maître.");
    }
    return std::nullopt;
}

Response internal_error() {
    return json_error(500, "Erreur interne du serveur Wi-Fi local.");
}

}  // namespace

Response dispatch(const Request& request, std::string_view peer, const RouteContext& context) {
    try {
        if (auto refusal = caller_refusal(request)) return std::move(*refusal);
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
        // A form of another page can post text without asking first; JSON it cannot.
        if (request.method == "POST" && !is_json_content_type(request.content_type)) {
            return json_error(415, "Requête refusée : l'appareil maître n'accepte que des données JSON.");
        }
        Json body = nesting_within(request.body, k_max_body_nesting)
                        ? Json::parse(request.body, nullptr, /*allow_exceptions=*/false)
                        : Json::object();
        if (body.is_discarded() || !body.is_object()) body = Json::object();
        const RouteInput input{body, request.bearer, request.query, peer};
        Response response;
        std::shared_ptr<StateFileWriter> writer;
        {
            const std::lock_guard lock(context.shared.mutex);
            response = route->handler(context.shared.state, context.env, input);
            writer = context.shared.state.state_writer;
        }
        // The disk is waited for, and the answer compressed, with the lock released: other
        // devices go on meanwhile.
        response = keep_state_file(*writer, std::move(response));
        if (request.accepts_gzip) response = context.shared.gzip.compress(std::move(response));
        return response;
    } catch (const std::exception&) {
        return internal_error();
    }
}

}  // namespace talvek::lan

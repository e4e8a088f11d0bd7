#pragma once

#include <array>
#include <string_view>

#include "lan/http_request.hpp"
#include "lan/http_response.hpp"
#include "lan/interface_files.hpp"
#include "lan/lan_env.hpp"
#include "lan/lan_handlers.hpp"
#include "lan/lan_state.hpp"

namespace talvek::lan {

enum class RouteKind { Preflight, JsonRoute, InterfaceFiles };

struct Route {
    std::string_view method;
    std::string_view path;  // empty: any path
    RouteKind kind;
    JsonHandler handler;
};

// First matching row wins; methods and paths compare exactly. No row: 405.
inline constexpr std::array<Route, 10> k_routes{{
    {"OPTIONS", "", RouteKind::Preflight, nullptr},
    {"GET", "/api/wifi/info", RouteKind::JsonRoute, handle_info},
    {"GET", "/api/wifi/salt", RouteKind::JsonRoute, handle_salt},
    {"POST", "/api/wifi/login", RouteKind::JsonRoute, handle_login},
    {"POST", "/api/wifi/logout", RouteKind::JsonRoute, handle_logout},
    {"POST", "/api/wifi/mutate", RouteKind::JsonRoute, handle_mutate},
    {"GET", "/api/wifi/snapshot", RouteKind::JsonRoute, handle_snapshot},
    {"POST", "/api/wifi/rejoindre", RouteKind::JsonRoute, handle_join},
    {"GET", "", RouteKind::InterfaceFiles, nullptr},
    {"HEAD", "", RouteKind::InterfaceFiles, nullptr},
}};

// Deepest nesting of arrays and objects accepted in a request body.
inline constexpr std::size_t k_max_body_nesting = 64;

struct RouteContext {
    SharedLanState& shared;
    const LanEnv& env;
    const FileSource& files;
};

// The answer to one request. Never throws: a failure inside a handler answers 500. The JSON
// body is parsed before the lock is taken; the lock is released before the answer is sent.
Response dispatch(const Request& request, std::string_view peer, const RouteContext& context);

}  // namespace talvek::lan

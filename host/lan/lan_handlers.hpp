#pragma once

#include <string_view>

#include "lan/http_response.hpp"
#include "lan/lan_env.hpp"
#include "lan/lan_state.hpp"

namespace talvek::lan {

// What a JSON route reads from its request.
struct RouteInput {
    const Json& body;  // the parsed body; an empty object when it was not a JSON object
    std::string_view bearer;
    std::string_view query;
    std::string_view peer;  // the device's address, for sign-in throttling
};

// The JSON routes. Each runs under the state's lock and builds its whole answer there.
using JsonHandler = Response (*)(LanState&, const LanEnv&, const RouteInput&);

Response handle_info(LanState& state, const LanEnv& env, const RouteInput& input);
Response handle_salt(LanState& state, const LanEnv& env, const RouteInput& input);
Response handle_join(LanState& state, const LanEnv& env, const RouteInput& input);
Response handle_login(LanState& state, const LanEnv& env, const RouteInput& input);
Response handle_logout(LanState& state, const LanEnv& env, const RouteInput& input);
Response handle_snapshot(LanState& state, const LanEnv& env, const RouteInput& input);
Response handle_mutate(LanState& state, const LanEnv& env, const RouteInput& input);

inline constexpr std::size_t k_max_applied_operations = 1000;
// Identifiers whose failed sign-ins are counted between two pulls; more are not reported.
inline constexpr std::size_t k_max_reported_identifiers = 64;

}  // namespace talvek::lan

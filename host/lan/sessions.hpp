#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "lan/http_response.hpp"
#include "lan/lan_state.hpp"

namespace talvek::lan {

inline constexpr std::uint64_t k_session_lifetime_ms = 86400000;  // 24 hours
inline constexpr std::uint64_t k_session_idle_limit_ms = 300000;  // 5 minutes

// Not revoked, not past its 24 hours, and used within the last 5 minutes.
bool is_active_session(const Json& session, std::uint64_t now);
Json active_sessions(const LanState& state, std::uint64_t now);

// The account without its salt and secret hashes.
Json public_account(const Json& account);

// The account the bearer token signs in, or the refusal to answer. Marks sessions that it
// finds expired or whose account was revoked.
std::variant<Json, Response> authenticate(LanState& state, std::string_view token, std::uint64_t now);

// Revokes every session with that non-empty token; true when one matched.
bool revoke_sessions(LanState& state, std::string_view token);

}  // namespace talvek::lan

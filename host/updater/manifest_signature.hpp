#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.hpp"
#include "result.hpp"

namespace talvek {

// The publisher's Ed25519 public keys (32 bytes each, as 43 base64url characters): the same two the
// page checks manifests with. A manifest signed by either may lead to a download.
const std::vector<std::string>& builtin_update_keys();

// Bytes of a base64url text ("-" and "_" for "+" and "/"), padding optional.
Result<std::string> decode_base64url(std::string_view text);

// True when `signature` (64 bytes) is a valid Ed25519 signature of `message` by `public_key`
// (32 bytes), as RFC 8032 defines it; any other length or a key that is not a curve point is false.
bool ed25519_verify(std::string_view public_key, std::string_view signature, std::string_view message);

// Checks an update manifest the way the page does, the first failing rule giving its sentence:
// certification status, SHA-256 form, signature length, then the signature over
// slug|latest_version|version_code|sha256 by one of `keys`. Answers the signed SHA-256, trimmed and
// lower-cased.
Result<std::string> verify_update_manifest(const Json& manifest, const std::vector<std::string>& keys);

inline constexpr const char* k_not_certified = "Cette version n'est pas encore certifiée à 100 % par TALVEK.";
inline constexpr const char* k_bad_manifest_digest = "Empreinte de sécurité SHA-256 absente ou invalide.";
inline constexpr const char* k_truncated_signature = "Signature numérique Ed25519 absente ou tronquée.";
inline constexpr const char* k_refused_signature = "Signature numérique Ed25519 refusée par votre application.";

}  // namespace talvek

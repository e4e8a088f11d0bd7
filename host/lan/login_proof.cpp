/*
 * Computes HMAC-SHA256 values as lowercase hex for sign-in proofs and decoy salts, and keeps the
 * challenges issued for sign-ins. A proof is keyed with the hex text of the stored hash, not its
 * decoded bytes, so both sides must use the same text. A challenge goes in through issue() and
 * comes out through consume(), whatever the result.
 */
#include "lan/login_proof.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>

namespace talvek::lan {
namespace {

// Real salts are 16 random bytes.
constexpr std::size_t k_salt_hex_length = 32;

}  // namespace

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest.data(), &length);
    static constexpr std::string_view k_digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(std::size_t{length} * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(k_digits[digest[i] >> 4U]);
        hex.push_back(k_digits[digest[i] & 0x0FU]);
    }
    return hex;
}

std::string sign_in_proof(std::string_view stored_hash_hex, std::string_view challenge) {
    return hmac_sha256_hex(stored_hash_hex, challenge);
}

// Keeps the first 32 of the 64 hex digits, the length of a real salt; the same secret and
// identifier give the same salt again.
std::string decoy_salt_hex(std::string_view secret, std::string_view identifier) {
    return hmac_sha256_hex(secret, identifier).substr(0, k_salt_hex_length);
}

void SignInChallenges::issue(const std::string& challenge, std::string_view identifier, std::uint64_t now) {
    if (kept_.size() >= k_max_kept) {
        std::erase_if(kept_, [now](const auto& entry) { return now >= entry.second.issued_ms + k_lifetime_ms; });
    }
    // If dropping expired entries freed no room, the oldest go until one place is free.
    while (kept_.size() >= k_max_kept) {
        kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const auto& a, const auto& b) {
            return a.second.issued_ms < b.second.issued_ms;
        }));
    }
    kept_.insert_or_assign(challenge, Entry{std::string(identifier), now});
}

bool SignInChallenges::consume(std::string_view challenge, std::string_view identifier, std::uint64_t now) {
    const auto it = kept_.find(challenge);
    if (it == kept_.end()) return false;
    const bool valid = it->second.identifier == identifier && now < it->second.issued_ms + k_lifetime_ms;
    // Erased even when the identifier differs or the time is over, so a challenge gets one try.
    kept_.erase(it);
    return valid;
}

}  // namespace talvek::lan

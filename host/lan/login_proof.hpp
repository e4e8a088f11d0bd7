#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace talvek::lan {

// HMAC-SHA-256 of the message's bytes under the key's bytes, as 64 lower-case hexadecimal
// characters.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// What a device proves it knows at sign-in: the HMAC of the challenge text under the stored
// hash, the hash's hexadecimal text taken as the key's bytes. The hash itself never travels, so
// a sign-in overheard on the Wi-Fi cannot be replayed and gives away no reusable secret.
std::string sign_in_proof(std::string_view stored_hash_hex, std::string_view challenge);

// The salt shown for an identifier no account has: stable while `secret` is, looks like a real
// one, and tells nothing about which identifiers exist.
std::string decoy_salt_hex(std::string_view secret, std::string_view identifier);

// Challenges handed out with a salt, each good for one sign-in of the identifier it was asked
// for, within two minutes. At most `k_max_kept` are kept: past that, the oldest are forgotten
// (a device whose challenge was forgotten asks again).
class SignInChallenges {
public:
    static constexpr std::uint64_t k_lifetime_ms = 120000;
    static constexpr std::size_t k_max_kept = 1024;

    void issue(const std::string& challenge, std::string_view identifier, std::uint64_t now);
    // True when the challenge was issued for that identifier and has not expired. The challenge
    // is gone afterwards whatever the answer.
    bool consume(std::string_view challenge, std::string_view identifier, std::uint64_t now);
    [[nodiscard]] std::size_t size() const { return kept_.size(); }

private:
    struct Entry {
        std::string identifier;
        std::uint64_t issued_ms{0};
    };
    std::map<std::string, Entry, std::less<>> kept_;
};

}  // namespace talvek::lan

/*
 * Hashes bytes with a single OpenSSL call and spells the digest in hexadecimal, throwing if the
 * library fails so that no caller can mistake a failure for a digest.
 */
#include "updater/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace talvek {

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 indisponible");
    }
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::size_t{length} * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high half comes first: byte 0x3a becomes "3" then "a".
        out.push_back(k_hex[digest[i] >> 4]);
        out.push_back(k_hex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace talvek

/*
 * Generates an Ed25519 key pair in memory and builds update manifests signed with it, so that a
 * test can trust the public half and feed the matching manifest to the code under test. manifest()
 * joins the signed fields into one text, sign() turns that text into 64 raw bytes, and base64url()
 * makes those bytes fit for JSON. public_key() goes through the same encoding, so key and
 * signature share one alphabet. The key is made once, in the constructor, and lives as long as the
 * signer.
 */
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "commands/command_table.hpp"

namespace talvek::testing {

// Unpadded base64url: three bytes become four characters, a tail of one byte becomes two and a
// tail of two becomes three, with no "=" added. A 32-byte key gives 10 * 4 + 3 = 43 characters,
// and a 64-byte signature gives 21 * 4 + 2 = 86.
inline std::string base64url(const std::string& bytes) {
    static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte such as 0xFF would otherwise be
        // sign-extended and spoil the bits of its neighbours.
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(k_alphabet[(n >> shift) & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const auto n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (rest > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
        out.push_back(k_alphabet[(n >> 18) & 63]);
        out.push_back(k_alphabet[(n >> 12) & 63]);
        if (rest > 1) out.push_back(k_alphabet[(n >> 6) & 63]);
    }
    return out;
}

// A fresh Ed25519 key pair that signs update manifests the way the publisher's release step does.
class ManifestSigner {
public:
    ManifestSigner() {
        EVP_PKEY* key = nullptr;
        const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        // Key generation allocates the key into the null pointer; key_ takes ownership only after
        // success.
        if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1) {
            throw std::runtime_error("Ed25519 key generation");
        }
        key_.reset(key);
    }

    // The public half as 43 base64url characters, as the key lists hold it.
    [[nodiscard]] std::string public_key() const {
        std::string raw(32, '\0');
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return base64url(raw);
    }

    // Ed25519 hashes the message itself, so no digest is named and the whole message goes in with
    // one call.
    [[nodiscard]] std::string sign(const std::string& message) const {
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
            throw std::runtime_error("Ed25519 signature");
        }
        return signature;
    }

    // A certified manifest for `version` whose installer has SHA-256 `digest`, signed by this key.
    [[nodiscard]] Json manifest(const std::string& version, const std::string& digest,
                                const std::string& download_url = "https://www.talvek.org/paquets/ombrel.deb") const {
        // Only these four values are signed; the status, platform and download address can change
        // without breaking the signature. The number here must stay equal to version_code below.
        const std::string message = "ombrel|" + version + "|20200|" + digest;
        return Json{{"ok", true},
                    {"latest_version", version},
                    {"statut_certification", "CERTIFIEE_100_POURCENT"},
                    {"sha256_binaire", digest},
                    {"signature_ed25519_v2", base64url(sign(message))},
                    {"slug", "ombrel"},
                    {"version_code", 20200},
                    {"platform", "linux"},
                    {"download_url", download_url}};
    }

private:
    // The unique_ptr makes a signer movable but not copyable.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

}  // namespace talvek::testing

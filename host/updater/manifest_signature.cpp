/*
 * Decides whether an update manifest was signed by one of the given keys and, if so, returns the
 * digest it vouches for. verify_update_manifest reads and normalises the fields, rebuilds the
 * signed text from them, and tries each key through ed25519_verify, which wraps OpenSSL. Failures
 * come back as error results, so a caller gets a digest only after a signature has matched.
 */
#include "updater/manifest_signature.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "commands/base64.hpp"

namespace talvek {
namespace {

constexpr const char* k_certified = "CERTIFIEE_100_POURCENT";

// A missing field and one of another type both read as empty text, so a numeric digest is refused
// just like an absent one.
std::string text_field(const Json& manifest, const char* name) {
    const auto it = manifest.find(name);
    return it != manifest.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

bool is_lower_hex_digest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The version code as the page writes it into the signed text: a number in its shortest form,
// 0 when absent or not a number.
std::string version_code_text(const Json& manifest) {
    // 210 and 210.0 both give "210", while the string "210" gives "0" because it is not a JSON
    // number.
    const auto it = manifest.find("version_code");
    if (it == manifest.end() || !it->is_number()) return "0";
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // A whole number below 2^53 prints without a fraction, as in the page; anything else
        // prints in the JSON form, which a publisher never signs.
        if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
            return std::to_string(static_cast<long long>(value));
        }
    }
    // Integers arrive here directly, and their JSON form is just their digits.
    return it->dump();
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

const std::vector<std::string>& builtin_update_keys() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> keys{
        "48tnchsRF6mOYskek3Wg5I2ZzIqy-Vn-DmF90nCbeRE",
        "LKVkMLbhcGpJUDpDxJGG5FWwIaXoCgvlmmsNqUQ6c-Q",
    };
    return keys;
}

Result<std::string> decode_base64url(std::string_view text) {
    std::string standard(text);
    // Only the two characters that differ between the alphabets are swapped: "a-_b" becomes
    // "a+/b". Refusing malformed text is left to decode_base64.
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    return decode_base64(standard);
}

bool ed25519_verify(std::string_view public_key, std::string_view signature, std::string_view message) {
    if (public_key.size() != 32 || signature.size() != 64) return false;
    const std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()), public_key.size()));
    if (!key) return false;
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 does its own hashing; OpenSSL then needs the whole
    // message in the single call below, not in pieces.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL answers 0 for a mismatch and may answer a negative value for other errors, so only
    // exactly 1 counts as valid.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

Result<std::string> verify_update_manifest(const Json& manifest, const std::vector<std::string>& keys) {
    if (!manifest.is_object() || text_field(manifest, "statut_certification") != k_certified) {
        return make_error("certification", k_not_certified);
    }
    std::string digest = trimmed(text_field(manifest, "sha256_binaire"));
    // Lower-casing comes before both the form check and the signed text, so a digest written in
    // capitals verifies only if the publisher signed its lower-case form.
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!is_lower_hex_digest(digest)) return make_error("empreinte", k_bad_manifest_digest);
    const auto signature = decode_base64url(trimmed(text_field(manifest, "signature_ed25519_v2")));
    if (!signature.ok() || signature.value().size() != 64) return make_error("signature", k_truncated_signature);

    // Field order and separators must match the signer's byte for byte. Slug "app", version
    // "2.1.0" and code 210 give "app|2.1.0|210|" followed by the digest.
    const std::string message = text_field(manifest, "slug") + "|" + text_field(manifest, "latest_version") + "|" +
                                version_code_text(manifest) + "|" + digest;
    // A key that does not decode is skipped rather than ending the search, and an empty list
    // refuses every manifest.
    for (const auto& key : keys) {
        const auto public_key = decode_base64url(key);
        if (public_key.ok() && ed25519_verify(public_key.value(), signature.value(), message)) return digest;
    }
    return make_error("signature", k_refused_signature);
}

}  // namespace talvek

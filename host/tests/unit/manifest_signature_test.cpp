/*
 * Tests the chain that lets an update be installed: Ed25519 verification, the manifest rules built
 * on it, and the download command that applies both before it runs curl. A manifest signer creates
 * fresh keys and signed manifests, and each refusal case departs from a valid input in one respect
 * to pin down the message it gives. For downloads, a recording runner takes curl's place, so the
 * tests can check that it was not called, or which arguments it received.
 */
#include "updater/manifest_signature.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "manifest_signing.hpp"
#include "test_support.hpp"
#include "updater/sha256.hpp"
#include "updater/updater.hpp"

namespace {

using talvek::Json;
using talvek::testing::base64url;
using talvek::testing::ManifestSigner;

// Reads two digits per byte, so "72" gives the single byte 0x72 and an empty string gives no
// bytes, as the empty test message needs. Writing i + 1 < size avoids a subtraction that would
// wrap around on an empty string.
std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// RFC 8032, section 7.1, TEST 1 (empty message) and TEST 2 (one byte, 0x72).
struct Rfc8032Vector {
    const char* name;
    const char* public_key;
    const char* message;
    const char* signature;
};
const Rfc8032Vector k_rfc8032[] = {
    {"test1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"test2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
};

TEST(Ed25519, AcceptsTheRfc8032VectorsAndRefusesAnyChangedByte) {
    for (const auto& v : k_rfc8032) {
        const std::string key = from_hex(v.public_key);
        const std::string message = from_hex(v.message);
        const std::string signature = from_hex(v.signature);
        EXPECT_TRUE(talvek::ed25519_verify(key, signature, message)) << v.name;
        std::string changed = signature;
        // Flips the lowest bit of one byte in the first half of the 64-byte signature, so its
        // length stays right and the refusal has to come from the verification itself.
        changed[10] = static_cast<char>(changed[10] ^ 1);
        EXPECT_FALSE(talvek::ed25519_verify(key, changed, message)) << v.name;
        EXPECT_FALSE(talvek::ed25519_verify(key, signature, message + "x")) << v.name;
        // One byte short of the 32-byte key, then of the 64-byte signature below: wrong lengths
        // must give false rather than read past the end.
        EXPECT_FALSE(talvek::ed25519_verify(key.substr(0, 31), signature, message)) << v.name;
        EXPECT_FALSE(talvek::ed25519_verify(key, signature.substr(0, 63), message)) << v.name;
    }
}

// Ed25519 public keys are 32 bytes long, so a constant with a character missing or added would not
// verify any manifest.
TEST(UpdateKeys, AreThePagesBuiltInKeys) {
    // The same two keys as the page's defaults: both decode to 32 bytes.
    ASSERT_EQ(talvek::builtin_update_keys().size(), 2u);
    for (const auto& key : talvek::builtin_update_keys()) {
        const auto raw = talvek::decode_base64url(key);
        ASSERT_TRUE(raw.ok());
        EXPECT_EQ(raw.value().size(), 32u) << key;
    }
}

const std::string k_digest = talvek::sha256_hex("paquet");

TEST(UpdateManifest, ASignedManifestGivesItsDigestWhateverTheCaseOfIt) {
    const ManifestSigner publisher;
    const ManifestSigner other;
    Json manifest = publisher.manifest("2.2.0", k_digest);
    std::string upper = k_digest;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The signature was made over the digest as k_digest writes it, so the verifier has to trim
    // and lower the case before it rebuilds the signed content, and it returns that normalised
    // form.
    manifest["sha256_binaire"] = " " + upper + "\n";
    // The matching key comes second: a key that fails must not end the search.
    const auto verified = talvek::verify_update_manifest(manifest, {other.public_key(), publisher.public_key()});
    ASSERT_TRUE(verified.ok()) << verified.error().message;
    EXPECT_EQ(verified.value(), k_digest);
}

TEST(UpdateManifest, RefusesWithTheFirstRuleItBreaks) {
    const ManifestSigner publisher;
    const std::vector<std::string> keys{publisher.public_key()};
    const Json good = publisher.manifest("2.2.0", k_digest);
    const std::string signature = talvek::decode_base64url(good["signature_ed25519_v2"].get<std::string>()).value();
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::vector<std::string> keys;
        const char* message;
    };
    // Where a change breaks several rules, the earlier one is reported: a 63-character digest no
    // longer matches the signature either, yet the message is about the digest. The 86 asterisks
    // have the length of 64 bytes in unpadded base64url (21 groups of 3 bytes make 84 characters,
    // the last byte 2 more), so the alphabet is what fails. The text "20200" is refused although
    // its digits equal the signed number.
    const std::vector<Case> cases{
        {"not certified", [](Json& m) { m["statut_certification"] = "CERTIFIEE"; }, keys, talvek::k_not_certified},
        {"digest of 63 characters", [](Json& m) { m["sha256_binaire"] = k_digest.substr(1); }, keys,
         talvek::k_bad_manifest_digest},
        {"signature of 63 bytes", [&](Json& m) { m["signature_ed25519_v2"] = base64url(signature.substr(1)); }, keys,
         talvek::k_truncated_signature},
        {"signature not base64", [](Json& m) { m["signature_ed25519_v2"] = std::string(86, '*'); }, keys,
         talvek::k_truncated_signature},
        {"one changed byte of the version", [](Json& m) { m["latest_version"] = "2.2.1"; }, keys,
         talvek::k_refused_signature},
        {"another installer", [](Json& m) { m["sha256_binaire"] = talvek::sha256_hex("autre"); }, keys,
         talvek::k_refused_signature},
        {"another version code", [](Json& m) { m["version_code"] = 20201; }, keys, talvek::k_refused_signature},
        {"a version code as text", [](Json& m) { m["version_code"] = "20200"; }, keys, talvek::k_refused_signature},
        {"an unknown key", [](Json&) {}, {ManifestSigner().public_key()}, talvek::k_refused_signature},
        {"the built-in keys only", [](Json&) {}, talvek::builtin_update_keys(), talvek::k_refused_signature},
        {"no key", [](Json&) {}, {}, talvek::k_refused_signature},
    };
    for (const auto& c : cases) {
        Json manifest = good;
        c.change(manifest);
        const auto verified = talvek::verify_update_manifest(manifest, c.keys);
        ASSERT_FALSE(verified.ok()) << c.name;
        EXPECT_EQ(verified.error().message, c.message) << c.name;
    }
}

TEST(UpdateManifest, AVersionCodeWrittenWithAFractionOfZeroSignsAsTheWholeNumber) {
    const ManifestSigner publisher;
    Json manifest = publisher.manifest("2.2.0", k_digest);
    // JSON for Nlohmann's library would print this value as 20200.0, which differs from the signed
    // 20200, so the verifier has to bring it back to a whole number first.
    manifest["version_code"] = 20200.0;
    EXPECT_TRUE(talvek::verify_update_manifest(manifest, {publisher.public_key()}).ok());
}

// The download command with a curl that records its calls and never runs.
class SignedDownload : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so copies of the returned value all record into the same
    // calls_ and must not outlive the test. The runner itself succeeds but reports exit code 22,
    // curl's code for an HTTP error under its fail option, so a download that gets this far ends
    // as interrupted.
    talvek::UpdaterDeps deps() {
        talvek::UpdaterDeps d;
        d.env = talvek::testing::fake_environment({{"LOCALAPPDATA", (dir_.path() / "data").string()}});
        d.temp_dir = [this] { return dir_.path(); };
        d.run = [this](const std::vector<std::string>& argv) -> talvek::Result<talvek::ProcessOutput> {
            calls_.push_back(argv);
            return talvek::ProcessOutput{22, "", "curl: (22) The requested URL returned error: 404"};
        };
        d.open_installer = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        d.format = talvek::installer_format(talvek::InstallerKind::DebianPackage);
        d.trusted_keys = {publisher_.public_key()};
        return d;
    }

    talvek::testing::TempDir dir_;
    ManifestSigner publisher_;
    std::vector<std::vector<std::string>> calls_;
};

TEST_F(SignedDownload, RefusesBeforeCurlRunsUnlessTheManifestIsSignedForThatInstaller) {
    const std::string url = "https://www.talvek.org/paquets/ombrel.deb";
    const std::string good = publisher_.manifest("2.2.0", k_digest).dump();
    struct Case {
        const char* name;
        std::string url;
        std::string digest;
        std::string manifest;
        const char* message;
    };
    // The plain HTTP case carries a valid manifest and digest, so only the address can be refused.
    // In the last case the manifest verifies by itself, but the digest given by the caller is not
    // the one it signs.
    const std::vector<Case> cases{
        {"plain HTTP", "http://www.talvek.org/paquets/ombrel.deb", k_digest, good,
         "Destination de téléchargement non autorisée (UNI-33)."},
        {"no manifest", url, k_digest, "", "Signature du manifeste invalide."},
        {"a manifest that is not JSON", url, k_digest, "{\"ok\":", "Signature du manifeste invalide."},
        {"a manifest signed by another key", url, k_digest, ManifestSigner().manifest("2.2.0", k_digest).dump(),
         talvek::k_refused_signature},
        {"a digest other than the signed one", url, talvek::sha256_hex("autre"), good,
         "Signature du manifeste invalide."},
    };
    for (const auto& c : cases) {
        const auto result = talvek::download_and_open_installer(deps(), c.url, "ombrel", c.digest, c.manifest);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
    }
    // Calls add up over all the cases, so one check at the end covers each of them.
    EXPECT_TRUE(calls_.empty());
}

TEST_F(SignedDownload, LimitsCurlToHttpsOnEveryRedirectAndToAMaximumSize) {
    const auto result =
        talvek::download_and_open_installer(deps(), "https://www.talvek.org/paquets/ombrel.deb", "ombrel", k_digest,
                                            publisher_.manifest("2.2.0", k_digest).dump());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, talvek::k_download_interrupted);
    ASSERT_EQ(calls_.size(), 1u);
    const auto& argv = calls_.front();
    // Looks for the value directly after its option, since curl reads them as a pair; finding both
    // somewhere in the list would prove nothing.
    const auto follows = [&argv](const std::string& option, const std::string& value) {
        const auto it = std::find(argv.begin(), argv.end(), option);
        return it != argv.end() && std::next(it) != argv.end() && *std::next(it) == value;
    };
    EXPECT_TRUE(follows("--proto", "=https"));
    EXPECT_TRUE(follows("--proto-redir", "=https"));
    // 512 * 1024 * 1024 bytes, or 512 MiB.
    EXPECT_TRUE(follows("--max-filesize", "536870912"));
    EXPECT_EQ(argv.back(), "https://www.talvek.org/paquets/ombrel.deb");
    // The installer waits in folders no other user can enter.
    for (const auto& folder : {dir_.path() / "data" / "TALVEK", dir_.path() / "data" / "TALVEK" / "updates"}) {
        // The mask keeps the special bits as well as the group and other ones, so equality means
        // exactly 0700. The folders are still there although the download failed.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::mask,
                  std::filesystem::perms::owner_all)
            << folder;
    }
}

TEST_F(SignedDownload, RefusesAnUpdatesFolderAnotherUserMadeInTheTemporaryDirectory) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    auto d = deps();
    // Without LOCALAPPDATA the updates folder falls back to the temporary directory, where the
    // folders below are already waiting.
    d.env = talvek::testing::fake_environment({});
    std::filesystem::create_directories(dir_.path() / "TALVEK" / "updates");
    std::filesystem::permissions(dir_.path() / "TALVEK", std::filesystem::perms::all);
    // Only the parent changes owner while updates inside it stays with root, so the refusal shows
    // that the parent folder counts too.
    ASSERT_EQ(::chown((dir_.path() / "TALVEK").c_str(), 65534, 65534), 0);
    const auto result = talvek::download_and_open_installer(d, "https://www.talvek.org/paquets/ombrel.deb", "ombrel",
                                                            k_digest, publisher_.manifest("2.2.0", k_digest).dump());
    ASSERT_FALSE(result.ok());
    // rfind with position 0 tests for a prefix; the rest of the message holds the detail and is
    // not fixed here.
    EXPECT_EQ(result.error().message.rfind("Dossier updates inaccessible : ", 0), 0u) << result.error().message;
    EXPECT_TRUE(calls_.empty());
}

}  // namespace

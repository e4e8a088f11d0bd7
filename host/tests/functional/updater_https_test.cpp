// The updater against a real HTTPS server on 127.0.0.1: the system's curl trusts the test's own
// certificate through CURL_CA_BUNDLE, and the update host setting points at the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../unit/manifest_signing.hpp"
#include "../unit/test_support.hpp"
#include "tls_test_server.hpp"
#include "updater/sha256.hpp"
#include "updater/updater.hpp"

namespace {

using talvek::Json;
using talvek::testing::TempDir;
using talvek::testing::TlsTestServer;

const std::string k_manifest_path = "/wp-json/talvek/v2/update/manifest";

// Builds an ar archive of exactly `size` bytes: the magic line, a debian-binary member and a
// control.tar.xz member full of filler. An ar header is 60 bytes wide: 16 for the name, 32 for the
// fixed time, owner, group and mode columns, 10 for the length and 2 for the end mark. `size` must
// be at least 132, because the unsigned subtraction below would otherwise wrap.
std::string debian_package(std::size_t size) {
    auto header = [](std::string name, std::size_t length) {
        name.resize(16, ' ');
        std::string size_field = std::to_string(length);
        size_field.resize(10, ' ');
        return name + "0           0     0     100644  " + size_field + "`\n";
    };
    std::string bytes = "!<arch>\n" + header("debian-binary", 4) + "2.0\n";
    // The bytes so far are 8 + 60 + 4 = 72 and the second header takes 60 more, so a size of 4096
    // leaves 3964 filler bytes and 900 leaves 768. An even size also avoids the padding byte ar
    // puts after a member of odd length.
    const std::size_t rest = size - bytes.size() - 60;
    return bytes + header("control.tar.xz", rest) + std::string(rest, 'c');
}

const std::string k_package = debian_package(4096);
// Same layout as k_package and a different length only, so a refusal of this one cannot come from
// a malformed header.
const std::string k_short_package = debian_package(900);

// Each test gets its own server, signing key and folder. The callbacks made by deps() hold `this`,
// so the dependencies must not be used after the fixture is gone.
class UpdaterOverHttps : public ::testing::Test {
protected:
    UpdaterOverHttps()
        : server_({{k_manifest_path, {200, R"({"ok":true,"latest_version":"2.2.0"})"}},
                   {"/index.php", {500, "erreur interne"}},
                   {"/paquets/ombrel.deb", {200, k_package}},
                   {"/paquets/court.deb", {200, k_short_package}}}) {
        const auto bundle = dir_.path() / "ca.pem";
        // The temporary stream closes at the end of this statement, so the whole certificate is on
        // disk before a curl process is pointed at it.
        std::ofstream(bundle) << server_.certificate_pem();
        setenv("CURL_CA_BUNDLE", bundle.string().c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    }
    // The variable belongs to the whole process, so it is removed here rather than left naming
    // this test's bundle.
    ~UpdaterOverHttps() override { unsetenv("CURL_CA_BUNDLE"); }  // NOLINT(concurrency-mt-unsafe)

    talvek::UpdaterDeps deps() {
        talvek::UpdaterDeps d;
        d.settings.update_host = server_.host();
        d.env = talvek::testing::fake_environment({{"LOCALAPPDATA", (dir_.path() / "data").string()}});
        d.temp_dir = [this] { return dir_.path() / "tmp"; };
        // The real process runner, so curl is started for real and inherits CURL_CA_BUNDLE from
        // this process. Only the opening of the installer is replaced, by a recorder whose nullopt
        // means that the desktop accepted the file.
        d.run = talvek::run_process;
        d.open_installer = [this](const std::string& path) -> std::optional<std::string> {
            opened_.push_back(path);
            return std::nullopt;
        };
        d.format = talvek::installer_format(talvek::InstallerKind::DebianPackage);
        d.trusted_keys = {publisher_.public_key()};
        return d;
    }

    // The manifest of an installer with SHA-256 `digest`, signed by the key the deps trust.
    [[nodiscard]] std::string signed_for(const std::string& digest) const {
        return publisher_.manifest("2.2.0", digest).dump();
    }

    // The host includes the port and is the same text as the update_host setting, so these
    // addresses pass the destination check that other hosts fail.
    [[nodiscard]] std::string url(const std::string& path) const { return "https://" + server_.host() + path; }
    [[nodiscard]] std::filesystem::path updates() const { return dir_.path() / "data" / "TALVEK" / "updates"; }

    TempDir dir_;
    TlsTestServer server_;
    talvek::testing::ManifestSigner publisher_;
    std::vector<std::string> opened_;
};

// The server finds its route without the query string but records the full target, which shows
// that the query reaches it unchanged. A 500 is still an ok result: the caller gets the status and
// body to judge, and the error field is reserved for curl's own failures.
TEST_F(UpdaterOverHttps, FetchesTheManifestWithItsStatusAndBody) {
    const auto result = talvek::fetch_update_manifest(deps(), url(k_manifest_path + "?app=ombrel&current=2.1.0"));
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value(),
              (Json{{"status", 200}, {"body", R"({"ok":true,"latest_version":"2.2.0"})"}, {"error", ""}}));
    EXPECT_EQ(server_.requests(), std::vector<std::string>{k_manifest_path + "?app=ombrel&current=2.1.0"});

    const auto failing = talvek::fetch_update_manifest(deps(), url("/index.php?rest_route=/talvek/v2/update/manifest"));
    ASSERT_TRUE(failing.ok());
    EXPECT_EQ(failing.value()["status"], 500);
    EXPECT_EQ(failing.value()["body"], "erreur interne");
}

TEST_F(UpdaterOverHttps, AnUntrustedCertificateGivesNoStatusAndCurlsOwnError) {
    // The fixture's constructor has already set the variable, so it has to be withdrawn here to
    // leave curl with its default certificates, which do not include the one made for this test.
    unsetenv("CURL_CA_BUNDLE");  // NOLINT(concurrency-mt-unsafe)
    const auto result = talvek::fetch_update_manifest(deps(), url(k_manifest_path));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value()["status"], 0);
    EXPECT_EQ(result.value()["body"], "");
    EXPECT_NE(result.value()["error"].get<std::string>().find("curl:"), std::string::npos);
}

TEST_F(UpdaterOverHttps, RefusesEveryAddressOutsideTheUpdateHostBeforeAnyTraffic) {
    // Same port on another loopback address, so the host alone makes the difference.
    const std::string other = "https://127.0.0.2:" + std::to_string(server_.port());
    const auto manifest = talvek::fetch_update_manifest(deps(), other + k_manifest_path);
    ASSERT_FALSE(manifest.ok());
    EXPECT_EQ(manifest.error().message, "Destination manifeste non autorisée (UNI-33).");
    const std::string digest = talvek::sha256_hex(k_package);
    const auto download = talvek::download_and_open_installer(deps(), other + "/paquets/ombrel.deb", "ombrel.deb",
                                                              digest, signed_for(digest));
    ASSERT_FALSE(download.ok());
    EXPECT_EQ(download.error().message, "Destination de téléchargement non autorisée (UNI-33).");
    // The host is right this time and only the expected digest is wrong: 63 hexadecimal digits
    // after the spaces, one short of the 64 a SHA-256 takes. The empty request list below
    // therefore shows that the digest's form is also checked before curl runs.
    const auto bad_digest = talvek::download_and_open_installer(deps(), url("/paquets/ombrel.deb"), "ombrel.deb",
                                                                "  " + std::string(63, 'a'), signed_for(digest));
    ASSERT_FALSE(bad_digest.ok());
    EXPECT_EQ(bad_digest.error().message, "Empreinte SHA-256 attendue invalide.");
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(UpdaterOverHttps, RefusedDownloadsAreDeletedBeforeTheAnswer) {
    struct Case {
        const char* path;
        std::string sha256;
        const char* message;
    };
    // Each case passes the earlier checks and fails at a later one: a 404, then a package with the
    // right digest but too little content, then a full package whose digest is that of the same
    // bytes plus an "x".
    const std::vector<Case> cases{
        {"/paquets/absent.deb", talvek::sha256_hex(k_package), "Téléchargement interrompu. Appuyez sur Réessayer."},
        {"/paquets/court.deb", talvek::sha256_hex(k_short_package),
         "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
        {"/paquets/ombrel.deb", talvek::sha256_hex(k_package + "x"),
         "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."},
    };
    for (const auto& c : cases) {
        // A stale file of the same name must not survive either.
        std::filesystem::create_directories(updates());
        std::ofstream(updates() / "ombrel.deb") << "ancien";
        // The manifest is signed for the very digest being passed, even the wrong one, so the
        // signature agrees and the mismatch can only be found in the downloaded bytes. The name
        // "ombrel" has no extension, yet the file checked below is ombrel.deb.
        const auto result =
            talvek::download_and_open_installer(deps(), url(c.path), "ombrel", c.sha256, signed_for(c.sha256));
        ASSERT_FALSE(result.ok()) << c.path;
        EXPECT_EQ(result.error().message, c.message) << c.path;
        EXPECT_FALSE(std::filesystem::exists(updates() / "ombrel.deb")) << c.path;
    }
    EXPECT_TRUE(opened_.empty());
}

// The expected digest is given in upper case with a space before and a line feed after it, while
// the manifest holds it in lower case. Both must be taken as equal, and the answer carries the
// lower-case form.
TEST_F(UpdaterOverHttps, AVerifiedPackageIsHandedToTheDesktop) {
    const std::string digest = talvek::sha256_hex(k_package);
    std::string upper = digest;
    // std::toupper is undefined for a negative value other than EOF, hence the detour through
    // unsigned char.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto result = talvek::download_and_open_installer(deps(), url("/paquets/ombrel.deb"), "Ombrel 2.2.0",
                                                            " " + upper + "\n", signed_for(digest));
    ASSERT_TRUE(result.ok()) << result.error().message;
    // The display name keeps its spaces and dots: the ".0" at its end is not taken for an
    // extension, and ".deb" is added after it.
    const auto path = updates() / "Ombrel 2.2.0.deb";
    EXPECT_EQ(result.value()["ok"], true);
    EXPECT_EQ(result.value()["path"], path.string());
    EXPECT_EQ(result.value()["sha256"], digest);
    // rfind with position 0 matches only at the start, so the message may go on after this
    // sentence.
    EXPECT_EQ(result.value()["message"].get<std::string>().rfind(
                  "Paquet Linux vérifié (SHA-256 conforme) et ouvert pour l'installation.", 0),
              0u);
    EXPECT_EQ(opened_, std::vector<std::string>{path.string()});
    EXPECT_EQ(talvek::testing::read_file(path), k_package);
}

// The file has passed its checks by the time the desktop refuses it, so it is kept and the user
// can still open it by hand. That differs from a refused download, which is deleted.
TEST_F(UpdaterOverHttps, AnInstallerTheDesktopCannotOpenStaysOnDisk) {
    auto d = deps();
    d.open_installer = [](const std::string&) -> std::optional<std::string> { return "aucune application"; };
    const auto result =
        talvek::download_and_open_installer(d, url("/paquets/ombrel.deb"), "ombrel.deb", talvek::sha256_hex(k_package),
                                            signed_for(talvek::sha256_hex(k_package)));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Ouverture de l'installeur impossible : aucune application");
    EXPECT_TRUE(std::filesystem::exists(updates() / "ombrel.deb"));
}

// The two calls report the same failure differently. The manifest fetch stays ok and puts the
// program name and the system's text in its error field, while the download fails as a result with
// its own French prefix.
TEST_F(UpdaterOverHttps, AMissingCurlIsReportedWithTheSystemsText) {
    auto d = deps();
    d.settings.curl_program = "curl-absent-talvek";
    const auto manifest = talvek::fetch_update_manifest(d, url(k_manifest_path));
    ASSERT_TRUE(manifest.ok());
    EXPECT_EQ(manifest.value()["error"], "curl-absent-talvek: No such file or directory");
    const auto download =
        talvek::download_and_open_installer(d, url("/paquets/ombrel.deb"), "ombrel.deb", talvek::sha256_hex(k_package),
                                            signed_for(talvek::sha256_hex(k_package)));
    ASSERT_FALSE(download.ok());
    EXPECT_EQ(download.error().message, "Téléchargement impossible : No such file or directory");
}

TEST_F(UpdaterOverHttps, ARedirectToPlainHttpIsNotFollowed) {
    // A server of its own whose manifest address sends curl to plain HTTP.
    TlsTestServer redirecting({{k_manifest_path, {302, "", "http://127.0.0.1:1" + k_manifest_path}}});
    const auto bundle = dir_.path() / "ca-redirection.pem";
    std::ofstream(bundle) << redirecting.certificate_pem();
    // This replaces the fixture's bundle, so curl now accepts the redirecting server and no longer
    // the fixture's own. The fixture's destructor still clears the variable.
    setenv("CURL_CA_BUNDLE", bundle.string().c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    auto d = deps();
    d.settings.update_host = redirecting.host();
    const auto result = talvek::fetch_update_manifest(d, "https://" + redirecting.host() + k_manifest_path);
    ASSERT_TRUE(result.ok());
    // The 302 is not passed on as the status: a refused redirect counts as no answer at all.
    EXPECT_EQ(result.value()["status"], 0);
    // curl's own words: the redirect's protocol is refused, no connection to it is tried.
    EXPECT_NE(result.value()["error"].get<std::string>().find("\"http\""), std::string::npos)
        << result.value()["error"].get<std::string>();
}

TEST_F(UpdaterOverHttps, AnInstallerOverTheSizeLimitIsDeletedUnopened) {
    auto d = deps();
    // The limit is 4095 bytes for a package of 4096, one byte too many. Digest and manifest are
    // both right, so the size is the only ground for refusal, and it is reported with the same
    // text as a broken download.
    d.max_download_bytes = k_package.size() - 1;
    const std::string digest = talvek::sha256_hex(k_package);
    const auto result =
        talvek::download_and_open_installer(d, url("/paquets/ombrel.deb"), "ombrel.deb", digest, signed_for(digest));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Téléchargement interrompu. Appuyez sur Réessayer.");
    EXPECT_FALSE(std::filesystem::exists(updates() / "ombrel.deb"));
    EXPECT_TRUE(opened_.empty());
}

}  // namespace

/*
 * Tests the building blocks of the updater: which addresses it may contact, how curl output is
 * read, how installer files are named and recognised, hashing, and running programs. A last test
 * covers the command table, which runs blocking commands on a worker thread and turns exceptions
 * into error answers. The tests share no state, and installer contents are built in memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

#include "commands/command_table.hpp"
#include "updater/allow_list.hpp"
#include "updater/installer_format.hpp"
#include "updater/process_runner.hpp"
#include "updater/sha256.hpp"
#include "updater/updater.hpp"

namespace {

using talvek::installer_format;
using talvek::InstallerKind;
using talvek::Json;

// A Debian package as dpkg-deb writes it: the "ar" signature, then "debian-binary" holding "2.0\n",
// then other members; padded to `size` bytes.
std::string debian_package(std::size_t size, const std::string& first_member = "debian-binary") {
    // Builds one 60-byte "ar" member header: name 16, date 12, owner 6, group 6, mode 8, size 10
    // and a two-byte end mark. Fields are padded with spaces because readers find them by
    // position.
    auto header = [](std::string name, std::size_t length) {
        name.resize(16, ' ');
        std::string size_field = std::to_string(length);
        size_field.resize(10, ' ');
        return name + "0           0     0     100644  " + size_field + "`\n";
    };
    std::string bytes = "!<arch>\n" + header(first_member, 4) + "2.0\n";
    // The first member ends at 8 + 60 + 4 = 72 bytes and the second header takes 60 more, so a
    // size of 1024 leaves 892 bytes of filler. A size below 132 gives no filler and a 132-byte
    // result.
    const std::size_t rest = size > bytes.size() + 60 ? size - bytes.size() - 60 : 0;
    bytes += header("control.tar.xz", rest) + std::string(rest, 'x');
    return bytes;
}

// Manifest addresses must match host and path, while downloads may use any path shown here on the
// same host: the "v1" address is refused as a manifest but allowed as a download.
TEST(UpdateAllowList, AcceptsOnlyTheUpdateHostWithAndWithoutWwwOverHttps) {
    const auto list = talvek::update_allow_list("talvek.org");
    struct Case {
        const char* url;
        bool manifest;
        bool download;
    };
    // The refused rows each change one thing: plain http, capital letters in the host, a longer
    // host that merely starts with the right one, an explicit port, or a foreign host.
    const std::vector<Case> cases{
        {"https://talvek.org/wp-json/talvek/v2/update/manifest?app=ombrel", true, true},
        {"https://www.talvek.org/index.php?rest_route=/talvek/v2/update/manifest&app=ombrel", true, true},
        {"https://www.talvek.org/telechargements/ombrel.deb", false, true},
        {"http://www.talvek.org/wp-json/talvek/v2/update/manifest", false, false},
        {"https://WWW.talvek.org/wp-json/talvek/v2/update/manifest", false, false},
        {"https://www.talvek.org.exemple.test/wp-json/talvek/v2/update/manifest", false, false},
        {"https://www.talvek.org:8443/telechargements/ombrel.deb", false, false},
        {"https://exemple.test/wp-json/talvek/v2/update/manifest", false, false},
        {"https://www.talvek.org/wp-json/talvek/v1/update/manifest", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(talvek::is_allowed_manifest_url(list, c.url), c.manifest) << c.url;
        EXPECT_EQ(talvek::is_allowed_download_url(list, c.url), c.download) << c.url;
    }
    EXPECT_EQ(talvek::update_allow_list("www.talvek.org").manifest_bases, list.manifest_bases);
}

// The status is the text after the last line feed, so line feeds in the body do no harm. Spaces
// around both parts are dropped, as in the second row.
TEST(CurlOutput, SplitsBodyAndStatusAtTheLastLineFeed) {
    struct Case {
        std::string out;
        int status;
        std::string body;
    };
    // An unreadable status gives 0 and keeps the body: "2OO" is written with letters and 70000 is
    // too large. With no line feed at all, the whole output is the body. The lone byte E9 is not
    // valid UTF-8 and becomes the replacement character, EF BF BD.
    const std::vector<Case> cases{
        {"{\"ok\":true}\n200", 200, "{\"ok\":true}"},
        {"  ligne 1\nligne 2 \n 404 ", 404, "ligne 1\nligne 2"},
        {"\n+200", 200, ""},
        {"corps\n2OO", 0, "corps"},
        {"corps\n70000", 0, "corps"},
        {"sans saut de ligne", 0, "sans saut de ligne"},
        {"caf\xE9\n200", 200, "caf\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const auto parsed = talvek::parse_curl_output(c.out);
        EXPECT_EQ(parsed.status, c.status) << c.out;
        EXPECT_EQ(parsed.body, c.body) << c.out;
    }
}

// The suffix check ignores case but is tied to the platform: ".exe" does not count for a Debian
// package, so "mise à jour.exe" becomes "mise _ jour.exe.deb". An empty name or one with ".."
// gives the platform's default.
TEST(InstallerFormat, NamesGetThePlatformSuffixUnlessTheyHaveItInAnyCase) {
    const auto windows = installer_format(InstallerKind::WindowsExecutable);
    const auto debian = installer_format(InstallerKind::DebianPackage);
    EXPECT_EQ(talvek::installer_file_name(windows, "setup"), "setup.exe");
    EXPECT_EQ(talvek::installer_file_name(windows, "Setup.EXE"), "Setup.EXE");
    EXPECT_EQ(talvek::installer_file_name(windows, "../../x"), "talvek-update-setup.exe");
    EXPECT_EQ(talvek::installer_file_name(debian, "ombrel_2.2.0_amd64"), "ombrel_2.2.0_amd64.deb");
    EXPECT_EQ(talvek::installer_file_name(debian, "Ombrel.DEB"), "Ombrel.DEB");
    EXPECT_EQ(talvek::installer_file_name(debian, "mise à jour.exe"), "mise _ jour.exe.deb");
    EXPECT_EQ(talvek::installer_file_name(debian, ""), "talvek-update.deb");
}

TEST(InstallerFormat, ChecksTheFirstBytesAndTheSize) {
    const auto windows = installer_format(InstallerKind::WindowsExecutable);
    const auto debian = installer_format(InstallerKind::DebianPackage);
    // 2002 bytes in total, cut down below to try both sides of the minimum size: 1024 bytes pass
    // and 900 do not, although the first bytes are right.
    const std::string mz = "MZ" + std::string(2000, '\0');
    EXPECT_TRUE(talvek::looks_like_installer(windows, mz.substr(0, 1024)));
    EXPECT_FALSE(talvek::looks_like_installer(windows, mz.substr(0, 900)));
    EXPECT_FALSE(talvek::looks_like_installer(windows, debian_package(2000)));

    EXPECT_TRUE(talvek::looks_like_installer(debian, debian_package(1024)));
    EXPECT_FALSE(talvek::looks_like_installer(debian, debian_package(900)));
    // A valid archive is not enough; its first member must be "debian-binary".
    EXPECT_FALSE(talvek::looks_like_installer(debian, debian_package(2000, "control.tar.xz")));
    EXPECT_FALSE(talvek::looks_like_installer(debian, mz));
    std::string gnu_name = debian_package(2000);
    // The name starts after the 8-byte signature and is 13 characters long, so offset 21 is its
    // first padding space. Overwriting that space keeps the header at 60 bytes.
    gnu_name.replace(8 + 13, 1, "/");  // "debian-binary/" as GNU ar writes names
    EXPECT_TRUE(talvek::looks_like_installer(debian, gnu_name));
}

// NIST FIPS 180-2 examples.
TEST(Sha256, MatchesTheStandardExamples) {
    EXPECT_EQ(talvek::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(talvek::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // This message is 56 bytes long, so the padding and length no longer fit in its 64-byte block
    // and a second block is hashed.
    EXPECT_EQ(talvek::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// The semicolon stays part of a single argument: ls reports the whole text as a missing path,
// whereas a shell would have run echo. A non-zero exit code is still an ok result, because the
// program did run.
TEST(ProcessRunner, CollectsBothOutputsAndTheExitCodeWithoutAShell) {
    const auto listed = talvek::run_process({"ls", "-d", "/", "/chemin/absent;echo injecte"});
    ASSERT_TRUE(listed.ok()) << listed.error().message;
    EXPECT_EQ(listed.value().out, "/\n");
    EXPECT_NE(listed.value().err.find("/chemin/absent;echo injecte"), std::string::npos);
    EXPECT_NE(listed.value().exit_code, 0);

    // A program that cannot be started gives an error result, unlike one that starts and then
    // fails.
    const auto missing = talvek::run_process({"programme-absent-talvek"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "No such file or directory");
}

TEST(CommandBridge, BlockingCommandsAnswerFromAWorkerAndAnExceptionBecomesTheirError) {
    talvek::CommandTable table;
    const auto caller = std::this_thread::get_id();
    // Atomic because the handler writes it on another thread while the test reads it here.
    std::atomic<bool> on_worker{false};
    table.add({"lent",
               {{"x", talvek::ArgType::Text}},
               [&](const Json& args) -> talvek::Result<Json> {
                   on_worker = std::this_thread::get_id() != caller;
                   if (args.at("x") == "panne") throw std::runtime_error("disque plein");
                   return Json(args.at("x"));
               },
               /*blocking=*/true});

    auto ask = [&](const std::string& message) {
        // A promise cannot be copied, so the callback holds it through a shared pointer. That also
        // keeps it alive until the worker has answered.
        auto promise = std::make_shared<std::promise<talvek::Result<Json>>>();
        auto answer = promise->get_future();
        table.call_message_async(message, [promise](talvek::Result<Json> r) { promise->set_value(std::move(r)); });
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return answer.get();
    };
    const auto ok = ask(R"({"commande":"lent","args":{"x":"bonjour"}})");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value(), "bonjour");
    EXPECT_TRUE(on_worker);

    // The handler throws on the worker; the exception must come back as an ordinary error with its
    // text after a fixed prefix.
    const auto failed = ask(R"({"commande":"lent","args":{"x":"panne"}})");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "Tâche interrompue : disque plein");

    // Reset so that the last check proves the handler never ran: the number 1 is refused where
    // text is declared, before any work is handed over.
    on_worker = false;
    const auto refused = ask(R"({"commande":"lent","args":{"x":1}})");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Argument « x » invalide pour la commande lent : un texte est attendu.");
    EXPECT_FALSE(on_worker);
}

}  // namespace

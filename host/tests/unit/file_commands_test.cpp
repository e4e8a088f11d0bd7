/*
 * Checks the commands that save one base64 document and open an external address, first by direct
 * calls and then through the command table that takes JSON messages. The fixture gives the
 * commands a fake environment, which decides the target folder, and callbacks that record what
 * would be opened instead of reaching a desktop. Tests then read the file, the returned path or
 * the recorded targets. The last tests use a bare table to pin down number ranges and the handling
 * of exceptions.
 */
#include "commands/file_commands.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "commands/host_commands.hpp"
#include "test_support.hpp"

namespace {

using talvek::Json;
using talvek::testing::fake_environment;
using talvek::testing::read_file;
using talvek::testing::TempDir;

// opened_ collects paths and addresses alike, so an empty list shows that neither kind was opened.
// The callbacks hold `this` and must not be called after the fixture is gone.
class FileCommands : public ::testing::Test {
protected:
    talvek::FileCommandDeps deps(std::map<std::string, std::string> env) {
        talvek::FileCommandDeps d;
        d.env = fake_environment(std::move(env));
        d.temp_dir = [this] { return dir_.path() / "tmp"; };
        d.open_path = [this](const std::string& target) -> std::optional<std::string> {
            opened_.push_back(target);
            return std::string("pas de bureau ici");  // a failing desktop must not fail the save
        };
        d.open_url = [this](const std::string& target) -> std::optional<std::string> {
            opened_.push_back(target);
            // Read when the callback runs, not when deps() is called. It is empty by default,
            // which means that the address opened.
            return open_url_failure_;
        };
        return d;
    }

    TempDir dir_;
    std::vector<std::string> opened_;
    std::optional<std::string> open_url_failure_;
};

TEST_F(FileCommands, SavesUnderUserProfileDocumentsAndAnswersThePath) {
    const auto home = dir_.path() / "home";
    const auto result =
        talvek::save_local_file(deps({{"USERPROFILE", home.string()}}), "Rapports ONG", "bilan.pdf", "QUJD", false);
    ASSERT_TRUE(result.ok()) << result.error().message;
    const auto expected = home / "Documents" / "Rapports ONG" / "bilan.pdf";
    EXPECT_EQ(result.value().get<std::string>(), expected.string());
    EXPECT_EQ(read_file(expected), "ABC");
    EXPECT_TRUE(opened_.empty());
}

// LOCALAPPDATA is used directly, with no Documents level. The empty folder and file names fall
// back to TALVEK and document-talvek.pdf, and "QQ==QUJD" gives just "A" because decoding stops at
// the first padding.
TEST_F(FileCommands, WithoutUserProfileSavesDirectlyUnderLocalAppData) {
    const auto data = dir_.path() / "data";
    const auto result = talvek::save_local_file(deps({{"LOCALAPPDATA", data.string()}}), "", "", "QQ==QUJD", false);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value().get<std::string>(), (data / "TALVEK" / "document-talvek.pdf").string());
    EXPECT_EQ(read_file(data / "TALVEK" / "document-talvek.pdf"), "A");
}

// The last choice of folder, when neither variable is set. The climbing name is replaced whole, so
// not even its "rapport.pdf" part survives.
TEST_F(FileCommands, WithNeitherVariableSavesInTheTemporaryDirectory) {
    const auto result = talvek::save_local_file(deps({}), "TALVEK", "../../rapport.pdf", "QUJD", false);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(read_file(dir_.path() / "tmp" / "TALVEK" / "document-talvek.pdf"), "ABC");
}

TEST_F(FileCommands, ReplacesAnExistingFileAndLeavesNoPartialFile) {
    const auto home = dir_.path() / "home";
    auto d = deps({{"USERPROFILE", home.string()}});
    ASSERT_TRUE(talvek::save_local_file(d, "TALVEK", "a.csv", "QUJD", false).ok());
    // The second content is shorter, one byte after three, so leftovers of the first would show as
    // "fBC".
    ASSERT_TRUE(talvek::save_local_file(d, "TALVEK", "a.csv", "Zg==", false).ok());
    const auto folder = home / "Documents" / "TALVEK";
    EXPECT_EQ(read_file(folder / "a.csv"), "f");
    // Counts the directory's entries. A temporary file left by either save would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}), 1);
}

TEST_F(FileCommands, SavesAFileWhoseNameIsAtTheFileSystemsLimit) {
    const auto home = dir_.path() / "home";
    // 251 + 4 = 255 bytes. A temporary name built by adding a suffix to this one would be too long
    // to create, so the temporary name must not grow with the target's.
    const std::string name = std::string(251, 'r') + ".pdf";  // 255 bytes, the usual limit
    const auto result = talvek::save_local_file(deps({{"USERPROFILE", home.string()}}), "TALVEK", name, "QUJD", false);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(read_file(home / "Documents" / "TALVEK" / name), "ABC");
}

// The line feed makes the input invalid. Decoding comes before any folder is made, which is why
// even Documents must be absent afterwards.
TEST_F(FileCommands, BadBase64WritesNothing) {
    const auto home = dir_.path() / "home";
    const auto result =
        talvek::save_local_file(deps({{"USERPROFILE", home.string()}}), "TALVEK", "a.pdf", "QUJD\n", false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Caractère base64 invalide");
    EXPECT_FALSE(std::filesystem::exists(home / "Documents"));
}

// The home path is a plain file, so creating Documents below it fails whatever the user's rights.
// Only the start of the message is compared, since the system's reason follows it.
TEST_F(FileCommands, FolderThatCannotBeCreatedIsReported) {
    const auto blocker = dir_.path() / "home";
    { std::ofstream(blocker) << "un fichier, pas un dossier"; }
    const auto result =
        talvek::save_local_file(deps({{"USERPROFILE", blocker.string()}}), "TALVEK", "a.pdf", "QUJD", false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message.rfind("Création dossier impossible : ", 0), 0U) << result.error().message;
}

TEST_F(FileCommands, UnwritableFolderIsReportedAsAWriteFailure) {
    // Root is not held back by the permission bits, so the save would succeed and the test would
    // prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root writes through permissions";
    const auto folder = dir_.path() / "home" / "Documents" / "TALVEK";
    std::filesystem::create_directories(folder);
    // Read and execute without write: the existing folder can be found and entered, but no file
    // can be made in it. The failure therefore belongs to the write step, not to folder creation.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const auto result = talvek::save_local_file(deps({{"USERPROFILE", (dir_.path() / "home").string()}}), "TALVEK",
                                                "a.pdf", "QUJD", false);
    // Restored before the assertions, because a failed ASSERT returns at once and would leave a
    // folder whose contents cannot be removed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message.rfind("Écriture fichier impossible : ", 0), 0U) << result.error().message;
}

// A folder already bears the target's name, so the content cannot take its place even though the
// parent is writable.
TEST_F(FileCommands, TargetThatIsAFolderIsReportedAsAWriteFailure) {
    const auto folder = dir_.path() / "home" / "Documents" / "TALVEK";
    std::filesystem::create_directories(folder / "a.pdf");
    const auto result = talvek::save_local_file(deps({{"USERPROFILE", (dir_.path() / "home").string()}}), "TALVEK",
                                                "a.pdf", "QUJD", false);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message.rfind("Écriture fichier impossible : ", 0), 0U) << result.error().message;
}

// The fixture's open_path fails on each call, yet the save must answer ok: the document is already
// on disk, and opening it is an extra.
TEST_F(FileCommands, OpenAfterHandsThePathToTheDesktopAndIgnoresItsFailure) {
    const auto home = dir_.path() / "home";
    const auto result =
        talvek::save_local_file(deps({{"USERPROFILE", home.string()}}), "TALVEK", "a.pdf", "QUJD", true);
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(opened_.size(), 1U);
    EXPECT_EQ(opened_[0], (home / "Documents" / "TALVEK" / "a.pdf").string());
}

struct UrlCase {
    const char* label;
    std::string url;
    bool allowed;
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.label;
}

// Reuses the FileCommands fixture and adds only the parameter, since TestWithParam would bring a
// second ::testing::Test base.
class ExternalUrl : public FileCommands, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(ExternalUrl, OpensOnlyTheAllowedPrefixesByteForByte) {
    const auto& c = GetParam();
    const auto result = talvek::open_external_url(deps({}), c.url);
    EXPECT_EQ(result.ok(), c.allowed);
    if (c.allowed) {
        // The address must arrive exactly as given, query included, and be opened once.
        EXPECT_EQ(opened_, std::vector<std::string>{c.url});
    } else {
        EXPECT_EQ(result.error().message, talvek::k_external_url_refusal);
        EXPECT_TRUE(opened_.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, ExternalUrl,
                         ::testing::Values(UrlCase{"whatsapp", "https://wa.me/22670000000?text=Bonjour", true},
                                           UrlCase{"publisher", "https://www.talvek.org/aide", true},
                                           UrlCase{"plain_http", "http://wa.me/22670000000", false},
                                           UrlCase{"host_in_upper_case", "https://WA.ME/22670000000", false},
                                           UrlCase{"other_host", "https://example.org/", false},
                                           UrlCase{"lookalike_host", "https://wa.me.example.org/", false},
                                           UrlCase{"publisher_without_www", "https://talvek.org/", false},
                                           UrlCase{"prefix_without_slash", "https://wa.me", false},
                                           UrlCase{"shell_characters_elsewhere", "file:///etc/passwd & calc", false}),
                         [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.label); });

TEST_F(FileCommands, AllowedAddressThatCannotBeOpenedReportsTheReason) {
    open_url_failure_ = "aucun navigateur";
    const auto result = talvek::open_external_url(deps({}), "https://wa.me/1");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Ouverture externe impossible : aucun navigateur");
}

// The refusals cover the stages of a call: unreadable JSON or no command name, an unknown command,
// arguments that are not an object, then a missing or wrongly typed argument. A null counts as
// missing, and the text "non" is not converted to a boolean.
TEST_F(FileCommands, BridgeChecksArgumentsBeforeTheCommandRuns) {
    const auto home = dir_.path() / "home";
    // One table serves all the calls, so a refused message must not disturb the ones after it.
    const auto table = talvek::build_host_commands(deps({{"USERPROFILE", home.string()}}));
    struct Call {
        std::string message;
        std::string error;  // empty: success expected
    };
    const std::vector<Call> calls{
        {R"({"commande":"enregistrer_fichier_local","args":{"dossierApp":"T","nomFichier":"a.txt","contenuBase64":"QUJD","ouvrirApres":false}})",
         ""},
        {R"({"commande":"enregistrer_fichier_local","args":{"dossierApp":"T","nomFichier":"a.txt","contenuBase64":"QUJD"}})",
         "Argument manquant « ouvrirApres » pour la commande enregistrer_fichier_local."},
        {R"({"commande":"enregistrer_fichier_local","args":{"dossierApp":"T","nomFichier":"a.txt","contenuBase64":"QUJD","ouvrirApres":"non"}})",
         "Argument « ouvrirApres » invalide pour la commande enregistrer_fichier_local : un booléen est attendu."},
        {R"({"commande":"enregistrer_fichier_local","args":{"dossierApp":1,"nomFichier":"a.txt","contenuBase64":"QUJD","ouvrirApres":false}})",
         "Argument « dossierApp » invalide pour la commande enregistrer_fichier_local : un texte est attendu."},
        {R"({"commande":"ouvrir_url_externe","args":{"url":null}})",
         "Argument manquant « url » pour la commande ouvrir_url_externe."},
        {R"({"commande":"effacer_tout","args":{}})", "Commande inconnue : effacer_tout"},
        {R"({"commande":"ouvrir_url_externe","args":[]})", "Arguments invalides pour la commande ouvrir_url_externe."},
        {R"(pas du json)", "Message illisible pour le pont de commandes."},
        {R"({"args":{}})", "Message illisible pour le pont de commandes."},
    };
    for (const auto& call : calls) {
        const auto result = table.call_message(call.message);
        if (call.error.empty()) {
            EXPECT_TRUE(result.ok()) << call.message;
        } else {
            // Stops here on an unexpected success, because there would be no error to read on the
            // next line.
            ASSERT_FALSE(result.ok()) << call.message;
            EXPECT_EQ(result.error().message, call.error);
        }
    }
    // Written by the first call, the only one in the list that should succeed. The later calls for
    // the same name are refused before they can touch it.
    EXPECT_EQ(read_file(home / "Documents" / "T" / "a.txt"), "ABC");
}

// 0 and 65535 are the two ends of the range and must pass. 65536 and -1 lie just outside and must
// be refused rather than wrapped, 80.5 must not be rounded, and the text "80" must not be parsed
// as a number.
TEST(CommandTable, UInt16ArgumentsAcceptOnlyWholeNumbersInRange) {
    talvek::CommandTable table;
    // The handler returns its argument, so a refusal can only come from the table's own check
    // against the declared type.
    table.add({"demarrer", {{"port", talvek::ArgType::UInt16}}, [](const Json& args) -> talvek::Result<Json> {
                   return args.at("port");
               }});
    EXPECT_TRUE(table.call("demarrer", Json::parse(R"({"port":0})")).ok());
    EXPECT_TRUE(table.call("demarrer", Json::parse(R"({"port":65535})")).ok());
    EXPECT_FALSE(table.call("demarrer", Json::parse(R"({"port":65536})")).ok());
    EXPECT_FALSE(table.call("demarrer", Json::parse(R"({"port":-1})")).ok());
    EXPECT_FALSE(table.call("demarrer", Json::parse(R"({"port":80.5})")).ok());
    EXPECT_FALSE(table.call("demarrer", Json::parse(R"({"port":"80"})")).ok());
}

// The table catches what a handler throws and turns it into an ordinary error with the command's
// name and the exception's text, so callers have a single way to see failures.
TEST(CommandTable, AHandlerExceptionBecomesAnErrorText) {
    talvek::CommandTable table;
    table.add({"casse", {}, [](const Json&) -> talvek::Result<Json> { throw std::runtime_error("boom"); }});
    const auto result = table.call("casse", Json::object());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Erreur interne de la commande casse : boom");
}

}  // namespace

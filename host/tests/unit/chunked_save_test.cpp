/*
 * Exercises saves that arrive in several base64 pieces: begin answers an id, append adds a decoded
 * piece to a temporary file beside the target, and finish puts that file in the target's place.
 * The fixture supplies a fake environment, a temporary folder and a recorder for opened paths, so
 * the tests can look at the disk between steps. The single-message save serves as the reference
 * for bytes and for paths. Once a save is finished, aborted, refused or expired, its id is unknown
 * to later calls.
 */
#include "commands/chunked_save.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>
#include <vector>

#include "commands/host_commands.hpp"
#include "test_support.hpp"

namespace {

using talvek::Json;
using talvek::testing::fake_environment;
using talvek::testing::read_file;
using talvek::testing::TempDir;

std::string base64(std::string_view bytes) {
    // Base64 gives four characters for each started group of three bytes, so 4 bytes need 4 * ((4
    // + 2) / 3) = 8. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
    // terminator, and leaves it out of the count it returns.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),  // NOLINT
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order, so the names are sorted before tests compare them
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The callbacks made by deps() hold `this`. The saves objects are local to each test body, so they
// are destroyed before the fixture's members.
class ChunkedSave : public ::testing::Test {
protected:
    talvek::FileCommandDeps deps(std::map<std::string, std::string> env) {
        talvek::FileCommandDeps d;
        d.env = fake_environment(std::move(env));
        d.temp_dir = [this] { return dir_.path() / "tmp"; };
        // nullopt means that the desktop opened the path. The call is recorded so that a test can
        // tell a finish that opens the file from one that does not.
        d.open_path = [this](const std::string& target) -> std::optional<std::string> {
            opened_.push_back(target);
            return std::nullopt;
        };
        return d;
    }

    talvek::FileCommandDeps home_deps() { return deps({{"USERPROFILE", home().string()}}); }
    [[nodiscard]] std::filesystem::path home() const { return dir_.path() / "home"; }
    [[nodiscard]] std::filesystem::path folder() const { return home() / "Documents" / "TALVEK"; }

    // A save begun, given `pieces` in order, and finished: the path answered, or the error text.
    static talvek::Result<Json> save_in_pieces(talvek::ChunkedSaves& saves, const std::string& app_folder,
                                               const std::string& name, const std::vector<std::string>& pieces) {
        const auto id = saves.begin(app_folder, name);
        // Begin and append errors are handed back as they are, so a caller sees the first failure.
        // Nothing is aborted here, because a refused piece already ends its save.
        if (!id.ok()) return id;
        for (const auto& piece : pieces) {
            const auto added = saves.append(id.value().get<std::string>(), piece);
            if (!added.ok()) return added;
        }
        return saves.finish(id.value().get<std::string>(), false);
    }

    TempDir dir_;
    std::vector<std::string> opened_;
};

TEST_F(ChunkedSave, WritesThePiecesInOrderAndAnswersThePath) {
    talvek::ChunkedSaves saves(home_deps());
    const auto id = saves.begin("TALVEK", "sauvegarde.json");
    ASSERT_TRUE(id.ok()) << id.error().message;
    // The pieces decode to "ABC", "DEF", nothing and "G". An empty piece is accepted and adds no
    // bytes, and the padding of the last one is local to that piece.
    for (const char* piece : {"QUJD", "REVG", "", "Rw=="}) {
        ASSERT_TRUE(saves.append(id.value().get<std::string>(), piece).ok());
    }
    // Nothing in place of the target before the save is finished.
    EXPECT_FALSE(std::filesystem::exists(folder() / "sauvegarde.json"));
    const auto path = saves.finish(id.value().get<std::string>(), true);
    ASSERT_TRUE(path.ok()) << path.error().message;
    EXPECT_EQ(path.value().get<std::string>(), (folder() / "sauvegarde.json").string());
    EXPECT_EQ(read_file(folder() / "sauvegarde.json"), "ABCDEFG");
    // The temporary file has become the target, so one name is left in the folder.
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"sauvegarde.json"});
    EXPECT_EQ(opened_, std::vector<std::string>{(folder() / "sauvegarde.json").string()});
    EXPECT_EQ(saves.open_count(), 0U);
    // Finishing uses up the id, so a late piece cannot reach the completed file.
    EXPECT_EQ(saves.append(id.value().get<std::string>(), "QUJD").error().message, talvek::k_unknown_chunked_save);
}

TEST_F(ChunkedSave, AFileWrittenInPiecesIsByteIdenticalToTheSingleMessageOne) {
    // A fixed seed gives the same bytes on every run, because the standard defines the output of
    // mt19937.
    std::mt19937 random(7);
    std::string bytes(300'001, '\0');
    for (auto& b : bytes) b = static_cast<char>(random() & 0xff);
    auto d = home_deps();
    ASSERT_TRUE(talvek::save_local_file(d, "TALVEK", "entier.json", base64(bytes), false).ok());

    // Pieces of uneven sizes, each encoded on its own (padding included), as a page slices its file.
    std::vector<std::string> pieces;
    // The sizes run 1, 4, 13, 40 and so on up to 88573, which covers 132854 bytes in eleven
    // pieces. The twelfth would be 265720 long, and substr cuts it to the remaining 167147. None
    // of these lengths is a multiple of 3, so each piece ends in padding, and the decoder must
    // start afresh for each one. The last is 222864 characters, which the default piece limit has
    // to allow.
    for (std::size_t at = 0, size = 1; at < bytes.size(); at += size, size = size * 3 + 1) {
        pieces.push_back(base64(std::string_view(bytes).substr(at, size)));
    }
    talvek::ChunkedSaves saves(d);
    ASSERT_TRUE(save_in_pieces(saves, "TALVEK", "morceaux.json", pieces).ok());
    EXPECT_EQ(read_file(folder() / "morceaux.json"), read_file(folder() / "entier.json"));
}

struct PlaceCase {
    const char* label;
    std::map<std::string, std::string> env;  // relative to the test folder
    std::string app_folder;
    std::string file_name;
    std::string expected;  // relative to the test folder
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.label;
}

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one from ChunkedSave.
class ChunkedSavePlace : public ChunkedSave, public ::testing::WithParamInterface<PlaceCase> {};

// The same folder and name as enregistrer_fichier_local would choose, for the same arguments.
TEST_P(ChunkedSavePlace, CleansNamesAndChoosesTheFolderAsTheSingleMessageSaveDoes) {
    const auto& c = GetParam();
    std::map<std::string, std::string> env;
    // The rows hold relative paths because the test folder is known only at run time. A variable
    // that a row leaves out stays unset, which is what moves the save to the next choice of
    // folder.
    for (const auto& [name, value] : c.env) env[name] = (dir_.path() / value).string();
    auto d = deps(env);
    talvek::ChunkedSaves saves(d);
    const auto chunked = save_in_pieces(saves, c.app_folder, c.file_name, {"QUJD"});
    ASSERT_TRUE(chunked.ok()) << chunked.error().message;
    EXPECT_EQ(chunked.value().get<std::string>(), (dir_.path() / c.expected).string());
    // Both saves share the same dependencies, so this one lands on the file just written and
    // replaces it. Only the paths are compared.
    const auto single = talvek::save_local_file(d, c.app_folder, c.file_name, "QUJD", false);
    ASSERT_TRUE(single.ok());
    EXPECT_EQ(single.value(), chunked.value());
}

// An accented letter becomes one underscore, not one for each of its UTF-8 bytes: "Été ONG" gives
// "_t_ ONG". A file name that climbs out is replaced whole by the default name, whereas a folder
// "../.." shrinks to "_". Dots and spaces at the ends are dropped, and an empty folder name falls
// back to TALVEK.
INSTANTIATE_TEST_SUITE_P(
    Names, ChunkedSavePlace,
    ::testing::Values(
        PlaceCase{"climbing_out",
                  {{"USERPROFILE", "home"}},
                  "TALVEK",
                  "../../rapport.pdf",
                  "home/Documents/TALVEK/document-talvek.pdf"},
        PlaceCase{"accents",
                  {{"USERPROFILE", "home"}},
                  "Été ONG",
                  "Décaissements été.csv",
                  "home/Documents/_t_ ONG/D_caissements _t_.csv"},
        PlaceCase{
            "dots_and_spaces", {{"USERPROFILE", "home"}}, "TALVEK", "  .rapport.  ", "home/Documents/TALVEK/rapport"},
        PlaceCase{"empty_folder", {{"USERPROFILE", "home"}}, "", "a.json", "home/Documents/TALVEK/a.json"},
        PlaceCase{"folder_climbing_out", {{"USERPROFILE", "home"}}, "../..", "a.json", "home/Documents/_/a.json"},
        PlaceCase{
            "local_app_data_without_documents", {{"LOCALAPPDATA", "data"}}, "TALVEK", "a.json", "data/TALVEK/a.json"},
        PlaceCase{"temporary_directory", {}, "TALVEK", "a.json", "tmp/TALVEK/a.json"}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.label); });

// Every way a save can end unfinished leaves the earlier file as it was and no temporary file.
TEST_F(ChunkedSave, AnUnfinishedSaveLeavesTheTargetAsItWasAndNoTemporaryFile) {
    struct Ending {
        const char* label;
        std::function<talvek::Result<Json>(talvek::ChunkedSaves&, const std::string&)> end;
        std::string error;  // empty: the ending succeeds
    };
    // The bad piece has a line feed after valid base64, and the oversized one has 20 characters
    // against a limit of 16. Either refusal ends the save by itself, with no call to abort.
    const std::vector<Ending> endings{
        {"abort", [](talvek::ChunkedSaves& s, const std::string& id) { return s.abort(id); }, ""},
        {"bad_base64", [](talvek::ChunkedSaves& s, const std::string& id) { return s.append(id, "QUJD\n"); },
         "Caractère base64 invalide"},
        {"piece_too_large",
         [](talvek::ChunkedSaves& s, const std::string& id) { return s.append(id, std::string(20, 'A')); },
         "Morceau de fichier trop grand : 16 caractères au plus."},
    };
    std::filesystem::create_directories(folder());
    { std::ofstream(folder() / "a.json") << "ancien"; }
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.label);
        // The limits are four open saves, 16 characters in a piece and ten minutes without
        // activity. The valid piece below has 12 characters and decodes to "nouveau", so it passes
        // and there is real content to discard.
        talvek::ChunkedSaves saves(home_deps(), talvek::ChunkedSaveLimits{4, 16, std::chrono::minutes(10)});
        const auto id = saves.begin("TALVEK", "a.json").value().get<std::string>();
        ASSERT_TRUE(saves.append(id, "bm91dmVhdQ==").ok());
        EXPECT_EQ(names_in(folder()).size(), 2U);  // the target and the temporary file
        const auto ended = ending.end(saves, id);
        // A success is turned into an empty string so that one comparison covers both kinds of
        // ending.
        EXPECT_EQ(ended.ok() ? std::string() : ended.error().message, ending.error);
        EXPECT_EQ(saves.finish(id, false).error().message, talvek::k_unknown_chunked_save);
        EXPECT_EQ(read_file(folder() / "a.json"), "ancien");
        EXPECT_EQ(names_in(folder()), std::vector<std::string>{"a.json"});
    }
}

TEST_F(ChunkedSave, AFailedFinishLeavesNoTemporaryFile) {
    // A folder where the file should go: the rename fails after every byte was written.
    std::filesystem::create_directories(folder() / "a.json" / "plein");
    // The obstacle shows up only at finish: begin and append work in the parent folder, which
    // exists and can be written.
    talvek::ChunkedSaves saves(home_deps());
    const auto result = save_in_pieces(saves, "TALVEK", "a.json", {"QUJD"});
    ASSERT_FALSE(result.ok());
    // Only the prefix is compared, because the rest is a reason whose wording depends on the
    // system.
    EXPECT_EQ(result.error().message.rfind("Écriture fichier impossible : ", 0), 0U) << result.error().message;
    EXPECT_EQ(names_in(folder()), std::vector<std::string>{"a.json"});
    EXPECT_EQ(saves.open_count(), 0U);
}

// A plain file stands where the home folder should be, so Documents cannot be made under it. The
// folder is created by begin, so the page learns of the problem before it sends a piece.
TEST_F(ChunkedSave, AFolderThatCannotBeCreatedIsReported) {
    { std::ofstream(home()) << "un fichier, pas un dossier"; }
    talvek::ChunkedSaves saves(home_deps());
    const auto result = saves.begin("TALVEK", "a.json");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message.rfind("Création dossier impossible : ", 0), 0U) << result.error().message;
}

TEST_F(ChunkedSave, OpenSavesAreBoundedAndAbandonedOnesExpire) {
    // The clock is a local variable read by reference, so it is declared before the saves object
    // and moves only when the test adds to it.
    auto now = std::chrono::steady_clock::time_point{};
    talvek::ChunkedSaves saves(home_deps(), talvek::ChunkedSaveLimits{2, 1024, std::chrono::seconds(600)},
                               [&now] { return now; });
    const auto first = saves.begin("TALVEK", "a.json").value().get<std::string>();
    now += std::chrono::seconds(300);
    const auto second = saves.begin("TALVEK", "b.json").value().get<std::string>();
    // Both places are taken and the older save has been idle for 300 of its 600 seconds, so
    // nothing can be expired to make room.
    const auto refused = saves.begin("TALVEK", "c.json");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "trop_enregistrements");

    // Ten minutes without a piece: the first save was abandoned by its page. The second received one.
    now += std::chrono::seconds(299);
    ASSERT_TRUE(saves.append(second, "QUJD").ok());
    // At 601 seconds the first save has been idle for 601 and is over the limit, while the second
    // had its piece at 599 and has been idle for 2. The begin below frees the first place and
    // takes it.
    now += std::chrono::seconds(2);
    ASSERT_TRUE(saves.begin("TALVEK", "c.json").ok());
    EXPECT_EQ(saves.append(first, "QUJD").error().message, talvek::k_unknown_chunked_save);
    EXPECT_EQ(saves.open_count(), 2U);
    EXPECT_EQ(names_in(folder()).size(), 2U);  // the temporary files of b.json and c.json
    ASSERT_TRUE(saves.finish(second, false).ok());
    EXPECT_EQ(read_file(folder() / "b.json"), "ABC");
}

TEST_F(ChunkedSave, ClosingTheHostMidSaveRemovesTheTemporaryFile) {
    {
        // The inner block ends the life of the saves object while a save is still open. Its
        // destructor has to delete the temporary file, and the folder itself stays.
        talvek::ChunkedSaves saves(home_deps());
        const auto id = saves.begin("TALVEK", "a.json").value().get<std::string>();
        ASSERT_TRUE(saves.append(id, "QUJD").ok());
    }
    EXPECT_TRUE(names_in(folder()).empty());
}

TEST_F(ChunkedSave, TheBridgeOffersTheFourCommandsWithCheckedArguments) {
    const auto table = talvek::build_host_commands(home_deps());
    const auto id = table.call_message(
        R"({"commande":"commencer_fichier_local","args":{"dossierApp":"TALVEK","nomFichier":"a.json"}})");
    ASSERT_TRUE(id.ok()) << id.error().message;
    // dump() gives the id back as a JSON string with its quotes, ready to be spliced into the
    // messages below.
    const std::string quoted = id.value().dump();
    ASSERT_TRUE(table
                    .call_message(R"({"commande":"ajouter_morceau_fichier_local","args":{"id":)" + quoted +
                                  R"(,"contenuBase64":"QUJD"}})")
                    .ok());
    // The missing argument is caught before the command runs, so the save stays open and can still
    // be finished below.
    EXPECT_EQ(table.call_message(R"({"commande":"ajouter_morceau_fichier_local","args":{"id":)" + quoted + "}}")
                  .error()
                  .message,
              "Argument manquant « contenuBase64 » pour la commande ajouter_morceau_fichier_local.");
    const auto path = table.call_message(R"({"commande":"terminer_fichier_local","args":{"id":)" + quoted +
                                         R"(,"ouvrirApres":false}})");
    ASSERT_TRUE(path.ok()) << path.error().message;
    EXPECT_EQ(read_file(path.value().get<std::string>()), "ABC");
    // Abandoning an unknown id succeeds, unlike append and finish, so a page can abandon without
    // knowing whether its save has already ended.
    EXPECT_TRUE(table.call_message(R"({"commande":"abandonner_fichier_local","args":{"id":"inconnu"}})").ok());
    for (const char* name : {"ajouter_morceau_fichier_local", "terminer_fichier_local"}) {
        ASSERT_NE(table.find(name), nullptr);
        EXPECT_TRUE(table.find(name)->blocking) << name;  // megabytes of work, off the window's thread
    }
}

}  // namespace

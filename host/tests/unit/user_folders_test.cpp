/*
 * Checks how the documents, web data and temporary folders are chosen from environment variables,
 * and when the application data folder may be created. A fake lookup replaces the real
 * environment, so results do not depend on the machine. The table tests only compare paths, while
 * the later tests create folders inside a temporary directory.
 */
#include "platform/user_folders.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using talvek::testing::fake_environment;

// One environment with the two paths it must lead to; variables left out of env count as unset.
struct FolderCase {
    const char* label;
    std::map<std::string, std::string> env;
    std::string documents;
    std::string web_data;
};

// Makes a failing case show its label rather than the bytes of the struct.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.label;
}

class UserFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserFolders, ChoosesDocumentsAndDataFoldersFromTheEnvironment) {
    const auto& c = GetParam();
    // "/tmp" is the last resort, used when no variable gives a folder.
    const auto folders = talvek::resolve_user_folders(fake_environment(c.env), "/tmp");
    EXPECT_EQ(talvek::documents_base(folders).string(), c.documents);
    EXPECT_EQ(talvek::web_data_dir(folders, "com.talvek.ombrel").string(), c.web_data);
}

// USERPROFILE wins over HOME, and "Documents" is added to either. With LOCALAPPDATA alone, the
// documents go straight into that folder with no extra level. For web data, LOCALAPPDATA comes
// before the folder under HOME, and XDG_DATA_HOME replaces ".local/share": with "/x" the result is
// "/x/com.talvek.ombrel/webview".
INSTANTIATE_TEST_SUITE_P(
    Environments, UserFolders,
    ::testing::Values(FolderCase{"userprofile_and_localappdata",
                                 {{"USERPROFILE", "/p"}, {"LOCALAPPDATA", "/l"}, {"HOME", "/h"}},
                                 "/p/Documents",
                                 "/l/com.talvek.ombrel/webview"},
                      FolderCase{"only_localappdata_no_documents_level",
                                 {{"LOCALAPPDATA", "/l"}},
                                 "/l",
                                 "/l/com.talvek.ombrel/webview"},
                      FolderCase{"home_stands_for_userprofile",
                                 {{"HOME", "/h"}},
                                 "/h/Documents",
                                 "/h/.local/share/com.talvek.ombrel/webview"},
                      FolderCase{"xdg_data_home_stands_for_localappdata",
                                 {{"HOME", "/h"}, {"XDG_DATA_HOME", "/x"}},
                                 "/h/Documents",
                                 "/x/com.talvek.ombrel/webview"},
                      FolderCase{"empty_variables_count_as_unset",
                                 {{"USERPROFILE", ""}, {"LOCALAPPDATA", ""}},
                                 "/tmp",
                                 "/tmp/com.talvek.ombrel/webview"},
                      FolderCase{"nothing_set_uses_temp", {}, "/tmp", "/tmp/com.talvek.ombrel/webview"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.label); });

}  // namespace

namespace {

using talvek::testing::TempDir;

// Starts from an empty home, so the missing ".local" and "share" levels must be created too.
TEST(AppDataFolder, IsCreatedUnderTheLocalDataFolder) {
    TempDir dir;
    const auto folders = talvek::resolve_user_folders(fake_environment({{"HOME", dir.path().string()}}), "/tmp");
    const auto prepared = talvek::prepare_app_data_dir(folders, "com.talvek.ombrel");
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    EXPECT_EQ(prepared.value(), dir.path() / ".local" / "share" / "com.talvek.ombrel");
    EXPECT_TRUE(std::filesystem::is_directory(prepared.value()));
}

// Web data may fall back to the temporary folder, but the application data folder may not. The two
// error codes tell "no place known" from "place known but not usable".
TEST(AppDataFolder, IsRefusedRatherThanTakenFromTheTemporaryFolder) {
    TempDir dir;
    const auto nothing = talvek::resolve_user_folders(fake_environment({}), dir.path());
    const auto refused = talvek::prepare_app_data_dir(nothing, "com.talvek.ombrel");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "donnees_absentes");
    // The refusal must come before anything is created in the fallback folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    { std::ofstream(dir.path() / "fichier") << "x"; }
    // The wanted path lies below a regular file, so creating it fails whatever rights the user
    // has, even for root.
    const auto blocked = talvek::resolve_user_folders(
        fake_environment({{"LOCALAPPDATA", (dir.path() / "fichier" / "dessous").string()}}), "/tmp");
    const auto failed = talvek::prepare_app_data_dir(blocked, "com.talvek.ombrel");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code, "donnees_inaccessibles");
    EXPECT_NE(failed.error().message.find("ne peut pas être créé"), std::string::npos);
}

// TMPDIR is used only when it names an existing folder by an absolute path; a missing folder, a
// relative path and an unset variable all lead to "/tmp".
TEST(SystemTempDir, FallsBackToTmpWhenTmpdirIsMissingOrNotAFolder) {
    TempDir dir;
    EXPECT_EQ(talvek::system_temp_dir(fake_environment({{"TMPDIR", dir.path().string()}})), dir.path());
    EXPECT_EQ(talvek::system_temp_dir(fake_environment({{"TMPDIR", "/nonexistent/talvek"}})), "/tmp");
    EXPECT_EQ(talvek::system_temp_dir(fake_environment({{"TMPDIR", "relatif"}})), "/tmp");
    EXPECT_EQ(talvek::system_temp_dir(fake_environment({})), "/tmp");
}

}  // namespace

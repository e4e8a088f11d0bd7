#include "platform/user_folders.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using talvek::testing::fake_environment;

struct FolderCase {
    const char* label;
    std::map<std::string, std::string> env;
    std::string documents;
    std::string web_data;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.label;
}

class UserFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserFolders, ChoosesDocumentsAndDataFoldersFromTheEnvironment) {
    const auto& c = GetParam();
    const auto folders = talvek::resolve_user_folders(fake_environment(c.env), "/tmp");
    EXPECT_EQ(talvek::documents_base(folders).string(), c.documents);
    EXPECT_EQ(talvek::web_data_dir(folders, "com.talvek.ombrel").string(), c.web_data);
}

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

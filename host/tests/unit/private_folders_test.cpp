/*
 * Checks on a real file system that private folders end up with owner-only access, whether they
 * are created or already exist with wider rights. The tests build folders with known modes inside
 * a temporary directory, call the function under test and read the modes back. They also check
 * what must stay as it was: parents, file contents, deeper folders and another user's folder.
 */
#include "platform/private_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/user_folders.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using talvek::testing::TempDir;

// status() follows symbolic links, so for a link this is the mode of the folder it points to.
fs::perms mode_of(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// The mode is set in a second step because the umask filters the mode given at creation. Only the
// last folder gets it; parents created on the way keep the default mode.
void make_folder(const fs::path& path, fs::perms mode) {
    fs::create_directories(path);
    fs::permissions(path, mode);
}

// Mode 0700.
constexpr auto k_private = fs::perms::owner_all;
// Mode 0755.
constexpr auto k_open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec;
// Mode 0777.
constexpr auto k_everyone = fs::perms::all;

TEST(PrivateFolder, IsCreatedOrTightenedToOwnerOnlyWithoutTouchingItsParentsOrContent) {
    struct Case {
        const char* name;
        std::optional<fs::perms> before;  // none: the folder does not exist yet
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"readable by all", k_open},
        {"writable by all", k_everyone},
        {"already private", k_private},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const fs::path home = dir.path() / "maison";
        // Set explicitly so that the check on the parent below compares with a known mode,
        // whatever the umask.
        make_folder(home, k_open);
        const fs::path folder = home / ".local" / "share" / "com.talvek.ombrel";
        if (c.before) {
            make_folder(folder, *c.before);
            // The temporary stream is destroyed at the end of the statement, so the text is on
            // disk before the folder is tightened.
            std::ofstream(folder / "registre.db") << "fiches";
            fs::permissions(folder / "registre.db", fs::perms::owner_read | fs::perms::owner_write);
        }

        const auto made = talvek::make_private_folder(folder);
        ASSERT_TRUE(made.ok()) << c.name << ": " << made.error().message;
        EXPECT_EQ(mode_of(folder), k_private) << c.name;
        // The home and the data folder above are the user's, as they were.
        EXPECT_EQ(mode_of(home), k_open) << c.name;
        // The exact mode of this folder depends on the umask, so the test only requires that it
        // was not made private.
        EXPECT_NE(mode_of(home / ".local" / "share"), k_private) << c.name;
        if (c.before) {
            EXPECT_EQ(talvek::testing::read_file(folder / "registre.db"), "fiches") << c.name;
        }
    }
}

// A data folder moved to another disk through a link is accepted, and the target is the one that
// gets tightened.
TEST(PrivateFolder, FollowsALinkToTheUsersOwnFolder) {
    const TempDir dir;
    make_folder(dir.path() / "autre-disque", k_open);
    fs::create_directory_symlink(dir.path() / "autre-disque", dir.path() / "donnees");
    ASSERT_TRUE(talvek::make_private_folder(dir.path() / "donnees").ok());
    EXPECT_EQ(mode_of(dir.path() / "autre-disque"), k_private);
}

// A regular file at the path is refused with its content intact, and so is a folder owned by
// someone else.
TEST(PrivateFolder, RefusesAFileAndAFolderOfAnotherUser) {
    const TempDir dir;
    std::ofstream(dir.path() / "fichier") << "x";
    const auto file = talvek::make_private_folder(dir.path() / "fichier");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(talvek::testing::read_file(dir.path() / "fichier"), "x");

    // Changing an owner needs root. The file checks above have already run by then, so an ordinary
    // user still gets that half of the test.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    // Someone else made "TALVEK" first in a folder all users share.
    const fs::path foreign = dir.path() / "TALVEK";
    make_folder(foreign, k_everyone);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(talvek::make_private_folder(foreign).ok());
    // The refusal must come without any change of mode, even though root would be able to make
    // one.
    EXPECT_EQ(mode_of(foreign), k_everyone);
}

// The tightening goes exactly one level down: root and its direct subfolders become 0700, while
// "updates/ancien" stays at 0777.
TEST(PrivateTree, TightensTheFolderAndTheFoldersDirectlyInIt) {
    const TempDir dir;
    const fs::path root = dir.path() / "TALVEK";
    make_folder(root / "com.talvek.app", k_open);
    make_folder(root / "updates" / "ancien", k_everyone);
    // Comes after the subfolders because creating the first of them also created root, with a mode
    // that depends on the umask.
    fs::permissions(root, k_open);
    std::ofstream(root / "wifi_state.json") << "{}";
    fs::permissions(root / "wifi_state.json", fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(talvek::make_private_tree(root).ok());
    EXPECT_EQ(mode_of(root), k_private);
    EXPECT_EQ(mode_of(root / "com.talvek.app"), k_private);
    EXPECT_EQ(mode_of(root / "updates"), k_private);
    // Deeper folders are out of reach already, and files keep their own mode.
    EXPECT_EQ(mode_of(root / "updates" / "ancien"), k_everyone);
    EXPECT_EQ(mode_of(root / "wifi_state.json"), fs::perms::owner_read | fs::perms::owner_write);
}

// Both the application folder and its "webview" subfolder start at 0755 and must be 0700 once
// prepared, while the shared parent keeps wider access.
TEST(AppDataDir, IsMadeOwnerOnlyAtStartWithTheWebStorageInIt) {
    const TempDir dir;
    make_folder(dir.path() / ".local" / "share" / "com.talvek.ombrel" / "webview", k_open);
    fs::permissions(dir.path() / ".local" / "share" / "com.talvek.ombrel", k_open);
    const auto folders = talvek::resolve_user_folders(
        talvek::testing::fake_environment({{"HOME", dir.path().string()}}), dir.path() / "tmp");
    const auto prepared = talvek::prepare_app_data_dir(folders, "com.talvek.ombrel");
    ASSERT_TRUE(prepared.ok()) << prepared.error().message;
    EXPECT_EQ(mode_of(prepared.value()), k_private);
    EXPECT_EQ(mode_of(prepared.value() / "webview"), k_private);
    EXPECT_NE(mode_of(dir.path() / ".local" / "share"), k_private);
}

}  // namespace

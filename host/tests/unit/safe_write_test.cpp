/*
 * Checks that replace_file either puts the complete new content in place or reports an error and
 * leaves the folder as it was. An empty optional means success; otherwise it holds the error text.
 * Besides the content, the tests list the folder to catch leftover temporary files.
 */
#include "platform/safe_write.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "test_support.hpp"

namespace {

using talvek::testing::read_file;
using talvek::testing::TempDir;

// Sorted because directory iteration has no defined order and the tests compare whole lists.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeWrite, RefusesATargetMarkedReadOnlyAndLeavesIt) {
    TempDir dir;
    const auto target = dir.path() / "verrouille.csv";
    { std::ofstream(target) << "ancien"; }
    // Without write permission for anyone, the file itself refuses changes although its folder
    // would still allow a rename over it.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(talvek::replace_file(target, "nouveau"), std::optional<std::string>("Permission denied"));
    EXPECT_EQ(read_file(target), "ancien");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"verrouille.csv"});
}

TEST(SafeWrite, NeverWritesThroughALinkPlantedBesideTheTarget) {
    TempDir dir;
    const auto victim = dir.path() / "autre.txt";
    { std::ofstream(victim) << "intact"; }
    std::filesystem::create_directory(dir.path() / "dossier");
    // The link occupies a name a temporary file might take; writing through it would overwrite the
    // victim.
    std::filesystem::create_symlink(victim, dir.path() / "dossier" / ".talvek-ecriture-en-cours");
    ASSERT_EQ(talvek::replace_file(dir.path() / "dossier" / "a.pdf", "octets"), std::nullopt);
    EXPECT_EQ(read_file(victim), "intact");
    EXPECT_EQ(read_file(dir.path() / "dossier" / "a.pdf"), "octets");
    // The planted link is still there, neither followed nor removed.
    EXPECT_EQ(names_in(dir.path() / "dossier"), (std::vector<std::string>{".talvek-ecriture-en-cours", "a.pdf"}));
}

TEST(SafeWrite, AFailedWriteLeavesNoTemporaryFile) {
    TempDir dir;
    // A folder where the target should be: the rename fails after the bytes were written.
    std::filesystem::create_directories(dir.path() / "a.pdf" / "plein");
    EXPECT_TRUE(talvek::replace_file(dir.path() / "a.pdf", "octets").has_value());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.pdf"});
}

}  // namespace

/*
 * Checks that one data folder has at most one owner at a time and that later launches can signal
 * that owner. The claim lasts as long as the InstanceClaim object, so the tests use scopes to
 * decide when it is released.
 */
#include "platform/single_instance.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using talvek::InstanceClaim;
using talvek::testing::TempDir;

TEST(SingleInstance, ASecondClaimOnTheSameDataFolderFindsItHeldUntilTheOwnerLetsGo) {
    TempDir dir;
    {
        // Named so that it lives until the closing brace; an unnamed claim would be released at
        // the end of its statement.
        const auto owner = InstanceClaim::claim(dir.path());
        ASSERT_EQ(owner.state(), InstanceClaim::State::Owned);
        EXPECT_EQ(InstanceClaim::claim(dir.path()).state(), InstanceClaim::State::HeldElsewhere);

        TempDir other;
        EXPECT_EQ(InstanceClaim::claim(other.path()).state(), InstanceClaim::State::Owned);
    }
    EXPECT_EQ(InstanceClaim::claim(dir.path()).state(), InstanceClaim::State::Owned);
}

TEST(SingleInstance, ALaterLaunchReachesTheOwnerThroughTheDataFolder) {
    TempDir dir;
    EXPECT_FALSE(talvek::ask_instance_to_come_forward(dir.path()));  // nobody listens yet

    const auto owner = InstanceClaim::claim(dir.path());
    ASSERT_GE(owner.raise_requests_fd(), 0);
    // Draining an idle descriptor returns 0 rather than waiting.
    EXPECT_EQ(talvek::drain_raise_requests(owner.raise_requests_fd()), 0);
    EXPECT_TRUE(talvek::ask_instance_to_come_forward(dir.path()));
    EXPECT_TRUE(talvek::ask_instance_to_come_forward(dir.path()));
    // Requests are counted, not merged, and draining consumes them, so the next call finds none.
    EXPECT_EQ(talvek::drain_raise_requests(owner.raise_requests_fd()), 2);
    EXPECT_EQ(talvek::drain_raise_requests(owner.raise_requests_fd()), 0);
}

TEST(SingleInstance, AnUnusableLockFileNeverCountsAsHeld) {
    TempDir dir;
    // The folder does not exist, so no lock can be made there; that must not look like another
    // running instance.
    EXPECT_EQ(InstanceClaim::claim(dir.path() / "absent").state(), InstanceClaim::State::Unavailable);
}

}  // namespace

#pragma once

#include <filesystem>
#include <utility>

#include "platform/owned_fd.hpp"

namespace talvek {

// One running copy per data folder: two processes appending to one journal would fork its chain.
// The claim is an exclusive lock on a file inside the data folder, so it holds wherever that folder
// is (no session bus needed) and the system drops it when the process ends, even on a crash.
class InstanceClaim {
public:
    enum class State {
        Owned,          // this process is the data folder's instance
        HeldElsewhere,  // another running process holds the data folder
        Unavailable,    // the lock file could not be used; the caller decides what to do
    };

    // Claims `data_dir` (which must exist). The owner also opens a channel on which later
    // launches ask it to come forward.
    static InstanceClaim claim(const std::filesystem::path& data_dir);

    InstanceClaim(InstanceClaim&& other) noexcept = default;
    InstanceClaim& operator=(InstanceClaim&&) = delete;
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;
    ~InstanceClaim() = default;

    [[nodiscard]] State state() const { return state_; }
    // Readable whenever a later launch asked to be shown the window; -1 when there is no channel.
    // Drain it with drain_raise_requests.
    [[nodiscard]] int raise_requests_fd() const { return raise_fd_.get(); }

private:
    InstanceClaim(State state, OwnedFd lock_fd, OwnedFd raise_fd)
        : state_(state), lock_fd_(std::move(lock_fd)), raise_fd_(std::move(raise_fd)) {}

    State state_;
    OwnedFd lock_fd_;   // held while the process lives: the lock goes with it
    OwnedFd raise_fd_;  // closed before the lock
};

// Asks the instance holding `data_dir` to bring its window forward. False when nobody listens.
bool ask_instance_to_come_forward(const std::filesystem::path& data_dir);

// Reads every pending request from the channel; answers how many there were.
int drain_raise_requests(int raise_fd);

}  // namespace talvek

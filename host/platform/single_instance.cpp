#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace talvek {
namespace {

constexpr const char* k_lock_file = "instance.lock";
constexpr const char* k_raise_channel = "instance.fenetre";

// A named pipe in the data folder: reachable by any later launch that can reach the folder,
// whatever the desktop session offers.
int open_raise_channel(const std::filesystem::path& data_dir) {
    const std::string path = (data_dir / k_raise_channel).string();
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISFIFO(info.st_mode)) {
        if (unlink(path.c_str()) != 0) return -1;
    }
    if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return -1;
    // Read and write: the pipe then never reports end-of-file when a later launch hangs up.
    return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // NOLINT(cppcoreguidelines-pro-type-vararg)
}

}  // namespace

InstanceClaim InstanceClaim::claim(const std::filesystem::path& data_dir) {
    const std::string path = (data_dir / k_lock_file).string();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    OwnedFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return {State::Unavailable, OwnedFd(), OwnedFd()};
    int locked = -1;
    do {
        locked = flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const State state = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
        return {state, OwnedFd(), OwnedFd()};
    }
    return {State::Owned, std::move(fd), OwnedFd(open_raise_channel(data_dir))};
}

bool ask_instance_to_come_forward(const std::filesystem::path& data_dir) {
    const std::string path = (data_dir / k_raise_channel).string();
    // Write-only and non-blocking: fails at once (ENXIO) when no instance has the pipe open.
    const OwnedFd fd(
        open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));  // NOLINT(cppcoreguidelines-pro-type-vararg)
    if (!fd.valid()) return false;
    const char request = '1';
    return write(fd.get(), &request, 1) == 1;
}

int drain_raise_requests(int raise_fd) {
    int requests = 0;
    char buffer[64];
    for (;;) {
        const ssize_t got = read(raise_fd, buffer, sizeof buffer);
        if (got > 0) {
            requests += static_cast<int>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return requests;
        }
    }
}

}  // namespace talvek

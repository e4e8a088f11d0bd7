#pragma once

#include <unistd.h>

#include <utility>

namespace talvek {

// Owns one file descriptor and closes it when it goes. -1 holds nothing.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) noexcept : fd_(fd) {}
    ~OwnedFd() { reset(); }
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    [[nodiscard]] int get() const noexcept { return fd_; }
    [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }

    // Hands the descriptor over; nothing is owned afterwards.
    int release() noexcept { return std::exchange(fd_, -1); }

    // Closes the one held, if any, and holds `fd` instead.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

    // Closes now and says how it went: close() reports delayed write errors (network and some
    // local file systems), which a write that must reach the disk never ignores. 0, or -1 with
    // errno set; nothing is owned afterwards either way.
    int close() noexcept { return fd_ >= 0 ? ::close(release()) : 0; }

private:
    int fd_{-1};
};

}  // namespace talvek

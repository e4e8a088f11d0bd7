#include "platform/partial_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace talvek {
namespace {

std::string errno_text(int error) {
    return std::strerror(error);  // NOLINT(concurrency-mt-unsafe)
}

// A file the user marked read-only is not replaced behind their back. Checked on the mode bits as
// well as with access(), which grants everything to the superuser.
std::optional<std::string> refuse_read_only(const std::filesystem::path& target) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) return std::nullopt;  // nothing there yet
    if (S_ISREG(info.st_mode) &&
        ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target.c_str(), W_OK) != 0)) {
        return errno_text(EACCES);
    }
    return std::nullopt;
}

// A new file of our own beside the target, created exclusively under a name nobody can foresee:
// an existing file or link of that name is never written through.
int create_partial(const std::filesystem::path& folder, std::filesystem::path& partial) {
    static constexpr std::string_view k_letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::uniform_int_distribution<std::size_t> pick(0, k_letters.size() - 1);
    for (int attempt = 0; attempt < 32; ++attempt) {
        // Short: appending to a long file name could pass the file system's limit.
        std::string name = ".talvek-";
        for (int i = 0; i < 12; ++i) name.push_back(k_letters[pick(seed)]);
        partial = folder / name;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
        const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

PartialFile::PartialFile(std::filesystem::path target) : target_(std::move(target)) {}

PartialFile::~PartialFile() {
    abandon();
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : target_(std::move(other.target_)),
      partial_(std::move(other.partial_)),
      fd_(std::move(other.fd_)),
      size_(other.size_) {
    other.partial_.clear();
}

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept {
    if (this != &other) {
        abandon();
        target_ = std::move(other.target_);
        partial_ = std::move(other.partial_);
        other.partial_.clear();
        fd_ = std::move(other.fd_);
        size_ = other.size_;
    }
    return *this;
}

std::optional<std::string> PartialFile::open() {
    if (fd_.valid()) return errno_text(EBUSY);
    if (auto refused = refuse_read_only(target_)) return refused;
    fd_.reset(create_partial(target_.parent_path(), partial_));
    if (!fd_.valid()) {
        const int error = errno;
        partial_.clear();
        return errno_text(error);
    }
    size_ = 0;
    return std::nullopt;
}

std::optional<std::string> PartialFile::append(std::string_view bytes) {
    if (!fd_.valid()) return errno_text(EBADF);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd_.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno_text(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    size_ += bytes.size();
    return std::nullopt;
}

std::optional<std::string> PartialFile::commit() {
    if (!fd_.valid()) return errno_text(EBADF);
    std::optional<std::string> failure;
    if (fsync(fd_.get()) != 0) failure = errno_text(errno);
    // close() reports delayed write errors (network and some local file systems): never ignored.
    if (fd_.close() != 0 && !failure) failure = errno_text(errno);
    // The target may have been marked read-only while the pieces were coming.
    if (!failure) failure = refuse_read_only(target_);
    if (!failure && rename(partial_.c_str(), target_.c_str()) != 0) failure = errno_text(errno);
    if (failure) {
        abandon();
        return failure;
    }
    partial_.clear();
    // The rename itself reaches the disk with the folder's entry; a folder that cannot be flushed
    // (some file systems refuse) still holds the complete file.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    const OwnedFd folder(::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) (void)fsync(folder.get());
    return std::nullopt;
}

void PartialFile::abandon() {
    fd_.reset();
    if (!partial_.empty()) {
        unlink(partial_.c_str());
        partial_.clear();
    }
}

}  // namespace talvek

#include "platform/safe_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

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

std::optional<std::string> write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno_text(errno);
        }
        done += static_cast<std::size_t>(wrote);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> replace_file(const std::filesystem::path& target, const std::string& bytes) {
    if (auto refused = refuse_read_only(target)) return refused;
    std::filesystem::path partial;
    const int fd = create_partial(target.parent_path(), partial);
    if (fd < 0) return errno_text(errno);
    std::optional<std::string> failure = write_all(fd, bytes);
    if (!failure && fsync(fd) != 0) failure = errno_text(errno);
    // close() reports delayed write errors (network and some local file systems): never ignored.
    if (close(fd) != 0 && !failure) failure = errno_text(errno);
    if (!failure && rename(partial.c_str(), target.c_str()) != 0) failure = errno_text(errno);
    if (failure) {
        unlink(partial.c_str());
        return failure;
    }
    // The rename itself reaches the disk with the folder's entry; a folder that cannot be flushed
    // (some file systems refuse) still holds the complete file.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    const int folder_fd = open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        (void)fsync(folder_fd);
        close(folder_fd);
    }
    return std::nullopt;
}

}  // namespace talvek

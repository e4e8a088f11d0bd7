#include "lan/state_file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/owned_fd.hpp"
#include "platform/private_folders.hpp"

namespace talvek::lan {
namespace {

bool write_all(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The folders are the application's own: owner-only, like its other data folders.
bool make_folders(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    return make_private_folder(folder.parent_path()).ok() && make_private_folder(folder).ok();
}

// A private temporary neighbour, flushed, renamed over the file, and the folder's entry flushed:
// after a true answer a crash or a power cut leaves this content, never a part of it.
bool write_durably(const std::filesystem::path& path, const std::string& bytes) {
    if (!make_folders(path)) return false;
    // mkstemp creates the file with owner-only permissions and a name no one else holds.
    std::string temporary = path.string() + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    OwnedFd fd(::mkstemp(name.data()));
    if (!fd.valid()) return false;
    temporary.assign(name.data());
    const bool written =
        ::fchmod(fd.get(), S_IRUSR | S_IWUSR) == 0 && write_all(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    const bool closed = fd.close() == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    const OwnedFd folder(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && ::fsync(folder.get()) == 0;
}

}  // namespace

std::uint64_t StateFileWriter::stage(std::filesystem::path path, std::string bytes) {
    const std::lock_guard lock(slot_mutex_);
    path_ = std::move(path);
    bytes_ = std::move(bytes);
    return ++staged_;
}

std::uint64_t StateFileWriter::staged() const {
    const std::lock_guard lock(slot_mutex_);
    return staged_;
}

bool StateFileWriter::keep(std::uint64_t ticket) {
    if (ticket == 0) return true;
    const std::lock_guard write(write_mutex_);
    std::filesystem::path path;
    std::string bytes;
    std::uint64_t latest = 0;
    {
        const std::lock_guard lock(slot_mutex_);
        // A write that finished while this one waited may have kept this content already.
        if (kept_ >= ticket) return true;
        path = path_;
        bytes = bytes_;
        latest = staged_;
    }
    if (!write_durably(path, bytes)) return false;
    const std::lock_guard lock(slot_mutex_);
    kept_ = std::max(kept_, latest);
    return true;
}

}  // namespace talvek::lan

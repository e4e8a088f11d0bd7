/*
 * Runs a child process with its input empty and its two outputs captured through pipes, then
 * reports its exit code. run_process opens the pipes, spawns the child, closes its own copies of
 * the write ends, drains both outputs and only then waits. That order matters: each step relies on
 * the one before it to avoid blocking forever.
 */
#include "updater/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/owned_fd.hpp"

extern char** environ;  // NOLINT(readability-identifier-naming)

namespace talvek {
namespace {

std::string error_text(int code) {
    std::array<char, 256> buffer{};
    // GNU strerror_r may answer a static text instead of filling the buffer.
    return strerror_r(code, buffer.data(), buffer.size());
}

class Pipe {
public:
    bool open() {
        std::array<int, 2> fds{-1, -1};
        // Close-on-exec keeps the original descriptors out of the child; the copies made by dup2
        // on its standard outputs do not inherit the flag.
        if (pipe2(fds.data(), O_CLOEXEC) != 0) return false;
        read_.reset(fds[0]);
        write_.reset(fds[1]);
        return true;
    }
    void close_read() { read_.reset(); }
    void close_write() { write_.reset(); }
    [[nodiscard]] int read_end() const { return read_.get(); }
    [[nodiscard]] int write_end() const { return write_.get(); }

private:
    OwnedFd write_;
    OwnedFd read_;  // closed first
};

// Reads both outputs until the child closes them, without letting one full pipe block the other.
void drain(Pipe& out_pipe, Pipe& err_pipe, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{pollfd{out_pipe.read_end(), POLLIN, 0}, pollfd{err_pipe.read_end(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&out, &err};
    std::array<char, 65536> buffer{};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            // A signal may interrupt the wait without anything being wrong, so the poll is
            // repeated.
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only a hang-up,
            // and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll ignores negative descriptors, so the finished pipe drops out while the
                // other is still read. The Pipe object still owns and closes the real descriptor.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

Result<ProcessOutput> run_process(const std::vector<std::string>& argv) {
    if (argv.empty()) return make_error("processus", error_text(EINVAL));
    Pipe out_pipe;
    Pipe err_pipe;
    if (!out_pipe.open() || !err_pipe.open()) return make_error("processus", error_text(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write_end(), STDERR_FILENO);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The spawn call wants non-const pointers but leaves the strings alone; they stay valid
    // because argv outlives the call.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));  // NOLINT
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno.
    if (spawned != 0) return make_error("processus", error_text(spawned));
    // While the parent holds a write end, the pipe never reports its end and drain would not
    // return.
    out_pipe.close_write();
    err_pipe.close_write();

    ProcessOutput output;
    // Draining precedes waiting because a child blocked on a full pipe would never exit.
    drain(out_pipe, err_pipe, output.out, output.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return make_error("processus", error_text(errno));
    }
    // Death by a signal follows the shell's convention: signal 9 gives 137.
    output.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return output;
}

}  // namespace talvek

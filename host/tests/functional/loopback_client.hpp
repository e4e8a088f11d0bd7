/*
 * Gives the tests a raw TCP client that sends bytes as written and reads until the server closes.
 * Failures are not thrown: connected(), send() and the timeout flag report them. round_trip joins
 * the steps for one request and relies on the server closing after its answer.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace talvek::testing {

// A blocking TCP client on 127.0.0.1 with its own receive deadline.
class LoopbackClient {
public:
    explicit LoopbackClient(std::uint16_t port, int receive_timeout_ms = 10000) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Split into seconds and microseconds: 1500 ms gives 1 and 500000.
        timeval timeout{receive_timeout_ms / 1000, (receive_timeout_ms % 1000) * 1000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;  // NOLINT
    }
    ~LoopbackClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }

    bool send(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into a false result; otherwise SIGPIPE
        // would end the test program.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // Whether the server has neither answered nor closed yet, asked without waiting.
    [[nodiscard]] bool waiting() const {
        char byte = 0;
        // The byte is peeked, so receive_all still finds it. A close gives 0 and counts as no
        // longer waiting.
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // Everything until the server closes; `timed_out` tells a deadline from a close.
    std::string receive_all(bool* timed_out = nullptr) {
        std::string out;
        char buffer[4096];
        while (true) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                out.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // Here n is 0 for a close or negative for an error; errno means something only in the
            // second case.
            if (timed_out != nullptr) *timed_out = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            return out;
        }
    }

private:
    int fd_{-1};
    bool connected_{false};
};

// One request, the whole answer.
inline std::string round_trip(std::uint16_t port, const std::string& request) {
    // A failed connection or send is not reported and shows as an empty answer.
    LoopbackClient client(port);
    client.send(request);
    return client.receive_all();
}

}  // namespace talvek::testing

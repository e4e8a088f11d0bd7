#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// After a standard header: Asio chooses how it allocates its handlers from the standard
// library's configuration, and every file must see the same one (a file that included Asio
// first freed with one allocator what another file had allocated with the other).
#include <asio.hpp>

#include "lan/http_request.hpp"
#include "lan/http_response.hpp"
#include "lan/lan_routes.hpp"

namespace talvek::lan {

// Open connections in all and per peer address, shared by the accepting strand and the
// connections' destructors.
class ConnectionCount {
public:
    // False, and nothing counted, when either cap is reached.
    bool try_add(const std::string& peer, std::size_t max_total, std::size_t max_per_peer);
    void remove(const std::string& peer);

private:
    std::mutex mutex_;
    std::size_t total_{0};
    std::map<std::string, std::size_t, std::less<>> per_peer_;
};

struct ConnectionLimits {
    // A read or write that makes no progress for this long ends the connection.
    std::chrono::milliseconds io_deadline;
    // The whole request must have arrived this long after the connection was accepted.
    std::chrono::milliseconds request_deadline;
};

// One request on one connection: read it within the deadlines, answer (lan_routes), close.
// Counted in `count` from its creation to its end; it keeps itself alive through the handlers
// it has pending, so it is made shared and then started.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, std::string peer, RouteContext context, ConnectionLimits limits,
               ConnectionCount& count);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start();

private:
    void arm_read_deadline();
    void read();
    void on_read(const asio::error_code& ec, std::size_t n);
    void respond();
    void watch_write(std::size_t seen);
    void linger();
    void drain();
    void close();

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    asio::steady_timer request_timer_;
    RouteContext context_;
    std::chrono::milliseconds deadline_;
    std::chrono::milliseconds request_deadline_;
    ConnectionCount& count_;
    std::string peer_;
    std::array<char, k_read_chunk_bytes> buffer_{};
    RequestReader reader_;
    std::uint64_t phase_{0};
    Response response_;
    std::string head_;
    std::size_t written_{0};
    bool writing_{true};
};

}  // namespace talvek::lan

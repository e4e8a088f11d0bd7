#include "lan/connection.hpp"

#include <utility>
#include <vector>

namespace talvek::lan {

using asio::ip::tcp;

bool ConnectionCount::try_add(const std::string& peer, std::size_t max_total, std::size_t max_per_peer) {
    const std::lock_guard lock(mutex_);
    std::size_t& of_peer = per_peer_[peer];
    if (total_ >= max_total || of_peer >= max_per_peer) {
        if (of_peer == 0) per_peer_.erase(peer);
        return false;
    }
    ++total_;
    ++of_peer;
    return true;
}

void ConnectionCount::remove(const std::string& peer) {
    const std::lock_guard lock(mutex_);
    --total_;
    if (const auto it = per_peer_.find(peer); it != per_peer_.end() && --it->second == 0) per_peer_.erase(it);
}

Connection::Connection(tcp::socket socket, std::string peer, RouteContext context, ConnectionLimits limits,
                       ConnectionCount& count)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      request_timer_(socket_.get_executor()),
      context_(context),
      deadline_(limits.io_deadline),
      request_deadline_(limits.request_deadline),
      count_(count),
      peer_(std::move(peer)) {}

Connection::~Connection() {
    count_.remove(peer_);
}

void Connection::start() {
    // A peer that sends a byte now and then never trips the per-read deadline: the whole
    // request has its own.
    request_timer_.expires_after(request_deadline_);
    request_timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec && self->reader_.state() == RequestReader::State::NeedMore) self->close();
    });
    read();
}

// Cancels the pending read when nothing arrives in time. The phase tells a late timer
// from the current one.
void Connection::arm_read_deadline() {
    const std::uint64_t phase = ++phase_;
    timer_.expires_after(deadline_);
    timer_.async_wait([self = shared_from_this(), phase](const asio::error_code& ec) {
        if (!ec && phase == self->phase_) {
            asio::error_code ignored;
            self->socket_.cancel(ignored);
        }
    });
}

void Connection::read() {
    arm_read_deadline();
    socket_.async_read_some(
        asio::buffer(buffer_),
        [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->on_read(ec, n); });
}

void Connection::on_read(const asio::error_code& ec, std::size_t n) {
    ++phase_;
    timer_.cancel();
    const auto state = ec ? reader_.finish() : reader_.feed(std::string_view(buffer_.data(), n));
    switch (state) {
        case RequestReader::State::NeedMore:
            read();
            break;
        case RequestReader::State::Close:
            close();
            break;
        case RequestReader::State::Ready:
            respond();
            break;
    }
}

void Connection::respond() {
    request_timer_.cancel();
    const Request& request = reader_.request();
    response_ = dispatch(request, peer_, context_);
    head_ = response_head(response_);
    std::vector<asio::const_buffer> buffers{asio::buffer(head_)};
    if (request.method != "HEAD") {
        for (const auto& piece : response_.body) buffers.push_back(asio::buffer(*piece));
    }
    watch_write(0);
    asio::async_write(
        socket_, buffers,
        [self = shared_from_this()](const asio::error_code& ec, std::size_t written) -> std::size_t {
            self->written_ = written;
            return ec ? 0 : 65536;
        },
        [self = shared_from_this()](const asio::error_code& ec, std::size_t /*written*/) {
            self->writing_ = false;
            self->timer_.cancel();
            if (ec) {
                self->close();
            } else {
                self->linger();
            }
        });
}

// A write may take long for a big answer on a slow network, but not without progress.
void Connection::watch_write(std::size_t seen) {
    timer_.expires_after(deadline_);
    timer_.async_wait([self = shared_from_this(), seen](const asio::error_code& ec) {
        if (ec || !self->writing_) return;
        if (self->written_ == seen) {
            self->close();
        } else {
            self->watch_write(self->written_);
        }
    });
}

// Closing with unread input would reset the connection and could destroy the answer in
// flight: say we are done, then read what the peer still sends until it closes, for one
// deadline at most however much it sends.
void Connection::linger() {
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    arm_read_deadline();
    drain();
}

void Connection::drain() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t /*n*/) {
                                if (ec) {
                                    self->timer_.cancel();
                                    self->close();
                                } else {
                                    self->drain();
                                }
                            });
}

// The timers hold the connection too: cancelled, they let it go, and its place, at once.
void Connection::close() {
    asio::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
    request_timer_.cancel();
}

}  // namespace talvek::lan

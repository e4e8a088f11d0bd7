#include "lan/lan_server.hpp"

#include <asio.hpp>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <thread>

#include "lan/http_request.hpp"
#include "lan/http_response.hpp"
#include "lan/lan_operations.hpp"
#include "lan/lan_routes.hpp"
#include "lan/state_file.hpp"

namespace talvek::lan {
namespace {

using asio::ip::tcp;
using asio::ip::udp;

// Open connections in all and per peer address, shared by the accepting strand and the
// connections' destructors.
class ConnectionCount {
public:
    // False, and nothing counted, when either cap is reached.
    bool try_add(const std::string& peer, std::size_t max_total, std::size_t max_per_peer) {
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
    void remove(const std::string& peer) {
        const std::lock_guard lock(mutex_);
        --total_;
        if (const auto it = per_peer_.find(peer); it != per_peer_.end() && --it->second == 0) per_peer_.erase(it);
    }

private:
    std::mutex mutex_;
    std::size_t total_{0};
    std::map<std::string, std::size_t, std::less<>> per_peer_;
};

struct ConnectionLimits {
    std::chrono::milliseconds io_deadline;
    std::chrono::milliseconds request_deadline;
};

// One request on one connection: read it within the deadlines, answer, close.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, std::string peer, RouteContext context, ConnectionLimits limits,
               ConnectionCount& count)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          request_timer_(socket_.get_executor()),
          context_(context),
          deadline_(limits.io_deadline),
          request_deadline_(limits.request_deadline),
          count_(count),
          peer_(std::move(peer)) {}
    ~Connection() { count_.remove(peer_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void start() {
        // A peer that sends a byte now and then never trips the per-read deadline: the whole
        // request has its own.
        request_timer_.expires_after(request_deadline_);
        request_timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
            if (!ec && self->reader_.state() == RequestReader::State::NeedMore) self->close();
        });
        read();
    }

private:
    // Cancels the pending read when nothing arrives in time. The phase tells a late timer
    // from the current one.
    void arm_read_deadline() {
        const std::uint64_t phase = ++phase_;
        timer_.expires_after(deadline_);
        timer_.async_wait([self = shared_from_this(), phase](const asio::error_code& ec) {
            if (!ec && phase == self->phase_) {
                asio::error_code ignored;
                self->socket_.cancel(ignored);
            }
        });
    }

    void read() {
        arm_read_deadline();
        socket_.async_read_some(
            asio::buffer(buffer_),
            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->on_read(ec, n); });
    }

    void on_read(const asio::error_code& ec, std::size_t n) {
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

    void respond() {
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
    void watch_write(std::size_t seen) {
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
    void linger() {
        asio::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        arm_read_deadline();
        drain();
    }

    void drain() {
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
    void close() {
        asio::error_code ignored;
        socket_.close(ignored);
        timer_.cancel();
        request_timer_.cancel();
    }

    tcp::socket socket_;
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

}  // namespace

// One listening period, from a start to the end of the last connection after the stop.
// Handlers hold it by plain pointer: it outlives them, because it is destroyed only once its
// threads have left the loop (or, at the end, after they were stopped and joined).
struct LanServer::Run {
    explicit Run(unsigned thread_count) : io(static_cast<int>(thread_count)), acceptor(asio::make_strand(io)) {}

    // Declared first so that connections still destroyed with `io` can count themselves out.
    ConnectionCount open;
    std::atomic<unsigned> exited{0};
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer retry{acceptor.get_executor()};
    std::vector<std::thread> threads;
};

bool is_announceable(std::string_view ipv4) {
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(std::string(ipv4), ec);
    if (ec || address.is_unspecified() || address.is_loopback()) return false;
    const auto bytes = address.to_bytes();
    return !(bytes[0] == 169 && bytes[1] == 254);
}

std::string announced_address(const std::vector<std::pair<std::string, std::uint16_t>>& probes) {
    asio::io_context io;
    for (const auto& [host, port] : probes) {
        asio::error_code ec;
        const auto target = asio::ip::make_address_v4(host, ec);
        if (ec) continue;
        udp::socket socket(io);
        socket.open(udp::v4(), ec);
        if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
        if (!ec) socket.connect(udp::endpoint(target, port), ec);
        if (ec) continue;
        const auto local = socket.local_endpoint(ec);
        if (!ec && local.address().is_v4() && is_announceable(local.address().to_string())) {
            return local.address().to_string();
        }
    }
    return "127.0.0.1";
}

LanServer::LanServer(std::shared_ptr<SharedLanState> shared, LanEnv env, FileSource files, LanServerOptions options)
    : shared_(std::move(shared)), env_(std::move(env)), files_(std::move(files)), options_(std::move(options)) {}

LanServer::~LanServer() {
    shared_->running = false;
    if (current_) retired_.push_back(std::move(current_));
    for (const auto& run : retired_) {
        run->io.stop();
        for (auto& thread : run->threads) thread.join();
    }
}

void LanServer::reap_finished_runs() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->exited.load() == (*it)->threads.size()) {
            for (auto& thread : (*it)->threads) thread.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

void LanServer::accept(Run* run) {
    run->acceptor.async_accept(asio::make_strand(run->io), [this, run](const asio::error_code& ec, tcp::socket socket) {
        if (!run->acceptor.is_open() || ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors or the like: wait a little instead of spinning.
            run->retry.expires_after(std::chrono::milliseconds(60));
            run->retry.async_wait([this, run](const asio::error_code& wait_ec) {
                if (!wait_ec) accept(run);
            });
            return;
        }
        asio::error_code remote_ec;
        const auto remote = socket.remote_endpoint(remote_ec);
        std::string peer = remote_ec ? std::string() : remote.address().to_string();
        if (!run->open.try_add(peer, options_.max_connections, options_.max_connections_per_peer)) {
            asio::error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<Connection>(std::move(socket), std::move(peer), RouteContext{*shared_, env_, files_},
                                         ConnectionLimits{options_.io_deadline, options_.request_deadline}, run->open)
                ->start();
        }
        accept(run);
    });
}

Result<nlohmann::json> LanServer::start(std::uint16_t port, const std::string& snapshot_json) {
    PreparedTables prepared;
    nlohmann::json snapshot = parse_snapshot(snapshot_json, prepared, /*allow_exceptions=*/false);
    if (!snapshot.is_discarded()) {
        std::uint64_t keep = 0;
        std::shared_ptr<StateFileWriter> writer;
        {
            const std::lock_guard lock(shared_->mutex);
            apply_snapshot(shared_->state, std::move(snapshot), &prepared);
            if (load_state_file(shared_->state, env_)) keep = stage_state_file(shared_->state, env_);
            writer = shared_->state.state_writer;
        }
        writer->keep(keep);
        snapshot = nlohmann::json();
        prepared = PreparedTables{};
        ::malloc_trim(0);
    }

    const std::lock_guard control(control_);
    if (shared_->running) return status();
    reap_finished_runs();

    auto run = std::make_unique<Run>(std::max(1u, options_.threads));
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(options_.bind_address, ec);
    if (ec) return make_error("port", "Impossible d'ouvrir le port Wi-Fi local : " + ec.message());
    auto try_listen = [&](std::uint16_t candidate) {
        asio::error_code attempt;
        run->acceptor.close(attempt);
        run->acceptor.open(tcp::v4(), attempt);
        if (!attempt) run->acceptor.set_option(tcp::acceptor::reuse_address(true), attempt);
        if (!attempt) run->acceptor.bind(tcp::endpoint(address, candidate), attempt);
        if (!attempt) run->acceptor.listen(asio::socket_base::max_listen_connections, attempt);
        if (attempt) {
            asio::error_code ignored;
            run->acceptor.close(ignored);
        }
        return attempt;
    };
    const std::uint32_t first = port == 0 ? k_default_port : port;
    const std::uint32_t end = std::min<std::uint32_t>(first + 10, 65535);
    bool listening = false;
    for (std::uint32_t candidate = first; candidate < end && !listening; ++candidate) {
        listening = !try_listen(static_cast<std::uint16_t>(candidate));
    }
    if (!listening) {
        ec = try_listen(0);
        if (ec) return make_error("port", "Impossible d'ouvrir le port Wi-Fi local : " + ec.message());
    }
    const auto local = run->acceptor.local_endpoint(ec);
    if (ec) return make_error("adresse", "Adresse locale indisponible : " + ec.message());
    run->acceptor.non_blocking(true, ec);
    if (ec) return make_error("socket", "Configuration socket impossible : " + ec.message());

    const std::string ip = announced_address(options_.probe_targets);
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->state.ip = ip;
        shared_->state.port = local.port();
    }
    shared_->running = true;
    accept(run.get());
    for (unsigned i = 0; i < std::max(1u, options_.threads); ++i) {
        run->threads.emplace_back([run = run.get()] {
            run->io.run();
            run->exited.fetch_add(1);
        });
    }
    current_ = std::move(run);
    return status();
}

void LanServer::stop() {
    const std::lock_guard control(control_);
    shared_->running = false;
    if (!current_) return;
    auto run = std::move(current_);
    asio::post(run->acceptor.get_executor(), [run = run.get()] {
        asio::error_code ignored;
        run->acceptor.close(ignored);
        run->retry.cancel();
    });
    retired_.push_back(std::move(run));
    reap_finished_runs();
}

nlohmann::json LanServer::status() {
    const std::lock_guard lock(shared_->mutex);
    return server_status(shared_->state, shared_->running, env_.now_ms());
}

nlohmann::json LanServer::address() {
    if (shared_->running) {
        nlohmann::json status = this->status();
        if (status["actif"] == true) {
            return nlohmann::json{{"ip", status["ip"]}, {"port", status["port"]}, {"url_base", status["url_base"]}};
        }
    }
    // The probes open sockets: never under the state's lock.
    const std::string ip = announced_address(options_.probe_targets);
    return nlohmann::json{{"ip", ip}, {"port", k_default_port}, {"url_base", base_url(ip, k_default_port)}};
}

Result<nlohmann::json> LanServer::publish_snapshot(const std::string& snapshot_json) {
    // The heavy parsing and serialisation happen here, before the lock, on data no one else
    // sees yet.
    nlohmann::json snapshot;
    PreparedTables prepared;
    try {
        snapshot = parse_snapshot(snapshot_json, prepared);
    } catch (const nlohmann::json::exception& e) {
        return make_error("snapshot", std::string("Snapshot JSON invalide : ") + e.what());
    }
    std::uint64_t revision = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        apply_snapshot(shared_->state, std::move(snapshot), &prepared);
        revision = shared_->state.revision;
    }
    // What the snapshot replaced is freed here, outside the lock: tens of megabytes, handed back
    // to the system rather than kept by the allocator.
    snapshot = nlohmann::json();
    prepared = PreparedTables{};
    ::malloc_trim(0);
    return nlohmann::json{{"ok", true}, {"revision", revision}};
}

Result<nlohmann::json> LanServer::publish_changes(const std::string& changes_json) {
    nlohmann::json changes;
    try {
        changes = nlohmann::json::parse(changes_json);
    } catch (const nlohmann::json::exception& e) {
        return make_error("changements", std::string("Changements JSON invalides : ") + e.what());
    }
    std::uint64_t revision = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        if (auto refusal = apply_changes(shared_->state, std::move(changes))) {
            return make_error("changements", *refusal);
        }
        revision = shared_->state.revision;
    }
    return nlohmann::json{{"ok", true}, {"revision", revision}};
}

nlohmann::json LanServer::pull() {
    nlohmann::json result;
    std::uint64_t keep = 0;
    std::shared_ptr<StateFileWriter> writer;
    {
        const std::lock_guard lock(shared_->mutex);
        result = pull_mutations(shared_->state, env_, &keep);
        writer = shared_->state.state_writer;
    }
    writer->keep(keep);
    return result;
}

void LanServer::revoke(std::string_view token) {
    std::uint64_t keep = 0;
    std::shared_ptr<StateFileWriter> writer;
    {
        const std::lock_guard lock(shared_->mutex);
        keep = revoke_session(shared_->state, env_, token);
        writer = shared_->state.state_writer;
    }
    writer->keep(keep);
}

}  // namespace talvek::lan

// The server's life: listening periods started and stopped, connections accepted. What the host
// commands ask of a running server is in lan_server_commands.cpp.
#include "lan/lan_server.hpp"

#include <asio.hpp>

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "lan/connection.hpp"
#include "lan/lan_operations.hpp"
#include "lan/state_file.hpp"

namespace talvek::lan {

using asio::ip::tcp;

// One listening period, from a start to the end of the last connection after the stop.
// Handlers hold it by plain pointer: it outlives them, because it is destroyed only once its
// threads have left the loop (or, at the end, after they were stopped and joined).
struct LanServer::Run {
    // The thread count is a concurrency hint for asio; start() creates the threads themselves. The
    // acceptor sits on a strand that the retry timer shares, so accepting, retrying and closing do
    // not overlap although several threads run the loop.
    explicit Run(unsigned thread_count) : io(static_cast<int>(thread_count)), acceptor(asio::make_strand(io)) {}

    // Declared first so that connections still destroyed with `io` can count themselves out.
    ConnectionCount open;
    // Threads that have returned from io.run(). Once this equals threads.size(),
    // reap_finished_runs() can join them without waiting for a connection to end.
    std::atomic<unsigned> exited{0};
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer retry{acceptor.get_executor()};
    std::vector<std::thread> threads;
};

LanServer::LanServer(std::shared_ptr<SharedLanState> shared, LanEnv env, FileSource files, LanServerOptions options)
    : shared_(std::move(shared)), env_(std::move(env)), files_(std::move(files)), options_(std::move(options)) {}

// Unlike stop(), this waits for no connection to finish: io.stop() makes each thread leave the
// loop after its current handler, and what is still queued is destroyed with the Run. control_ is
// not taken, so no start or stop may be in progress.
LanServer::~LanServer() {
    shared_->running = false;
    if (current_) retired_.push_back(std::move(current_));
    for (const auto& run : retired_) {
        run->io.stop();
        for (auto& thread : run->threads) thread.join();
    }
}

// A run with a connection still open stays in the list for a later start or stop to free. Callers
// hold control_.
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
    // The handler arms the next accept itself, so one is outstanding at a time. Each accepted
    // socket gets its own strand: its handlers run one by one while other connections use the
    // other threads.
    run->acceptor.async_accept(asio::make_strand(run->io), [this, run](const asio::error_code& ec, tcp::socket socket) {
        // An accept can succeed just before the close posted by stop() runs; ec is then clear, and
        // is_open() is what ends the chain.
        if (!run->acceptor.is_open() || ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors or the like: wait a little instead of spinning.
            run->retry.expires_after(std::chrono::milliseconds(60));
            run->retry.async_wait([this, run](const asio::error_code& wait_ec) {
                // Cancelling the timer in stop() arrives here as an error, so no new accept is
                // armed.
                if (!wait_ec) accept(run);
            });
            return;
        }
        asio::error_code remote_ec;
        const auto remote = socket.remote_endpoint(remote_ec);
        std::string peer = remote_ec ? std::string() : remote.address().to_string();
        // The peer is an empty string when its address could not be read. It is counted here,
        // before the string is moved into the Connection.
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
    // Text that is not JSON is skipped without an error: the server still starts, on the state it
    // already has.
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
    // A start while running has already taken the snapshot above; its port is ignored and the
    // present status answered.
    if (shared_->running) return status();
    reap_finished_runs();

    auto run = std::make_unique<Run>(std::max(1u, options_.threads));
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(options_.bind_address, ec);
    if (ec) return make_error("port", "Impossible d'ouvrir le port Wi-Fi local : " + ec.message());
    // Tries one port and returns the first failing step's error. The acceptor is closed beforehand
    // because opening an open one fails.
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
    // With port 0, first is 47820 and end 47830, so 47820 to 47829 are tried in turn. The 32-bit
    // type keeps the addition from wrapping near the top of the port range.
    const std::uint32_t end = std::min<std::uint32_t>(first + 10, 65535);
    bool listening = false;
    for (std::uint32_t candidate = first; candidate < end && !listening; ++candidate) {
        listening = !try_listen(static_cast<std::uint16_t>(candidate));
    }
    if (!listening) {
        // Binding to port 0 lets the system pick a free port, which is why the real one is read
        // back from local_endpoint().
        ec = try_listen(0);
        if (ec) return make_error("port", "Impossible d'ouvrir le port Wi-Fi local : " + ec.message());
    }
    const auto local = run->acceptor.local_endpoint(ec);
    if (ec) return make_error("adresse", "Adresse locale indisponible : " + ec.message());
    run->acceptor.non_blocking(true, ec);
    if (ec) return make_error("socket", "Configuration socket impossible : " + ec.message());

    const std::string ip = announced_address(options_.probe_targets);
    {
        // Set before running turns true, because address() relies on these values once it sees
        // that flag.
        const std::lock_guard lock(shared_->mutex);
        shared_->state.ip = ip;
        shared_->state.port = local.port();
    }
    shared_->running = true;
    // Armed before the threads start, since io.run() returns at once when the loop has no work.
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
    // Posted to the acceptor's strand because the loop's threads may be using it now. The aborted
    // accept is not renewed, so the loop runs out of work and its threads return once the open
    // connections are done.
    asio::post(run->acceptor.get_executor(), [run = run.get()] {
        asio::error_code ignored;
        run->acceptor.close(ignored);
        run->retry.cancel();
    });
    retired_.push_back(std::move(run));
    reap_finished_runs();
}

}  // namespace talvek::lan

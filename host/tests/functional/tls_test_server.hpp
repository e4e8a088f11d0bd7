#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace talvek::testing {

// An HTTPS server on 127.0.0.1 and a free port, with a certificate made for the test (valid for
// 127.0.0.1 only). Each route answers one status and body (and a Location header when one is
// given); any other path answers 404.
class TlsTestServer {
public:
    struct Answer {
        int status{200};
        std::string body;
        std::string location{};
    };

    explicit TlsTestServer(std::map<std::string, Answer> routes);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // "127.0.0.1:" + port: the update host setting that points at this server.
    [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // The certificate in PEM form, for a CA bundle that trusts this server.
    [[nodiscard]] const std::string& certificate_pem() const { return certificate_pem_; }
    // Request targets received so far, in order.
    [[nodiscard]] std::vector<std::string> requests() const;

private:
    void serve();
    void answer(int client);

    std::map<std::string, Answer> routes_;
    std::string certificate_pem_;
    void* ssl_context_{nullptr};
    int listener_{-1};
    int port_{0};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace talvek::testing

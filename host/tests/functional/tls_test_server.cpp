/*
 * Runs a small HTTPS server on loopback that answers fixed routes, for tests of a TLS client. The
 * constructor makes a key and a self-signed certificate, binds a free port and then starts one
 * thread, which takes clients one after the other. The targets it receives are recorded under a
 * mutex, which requests() also takes to copy them. The destructor stops the thread before it frees
 * what the thread uses.
 */
#include "tls_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace talvek::testing {
namespace {

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("serveur TLS de test : ") + what);
}

std::string pem_of(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    // The data still belongs to the BIO, so it is copied into the string before the BIO is freed.
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

// A self-signed certificate for 127.0.0.1, valid for one day.
X509* make_certificate(EVP_PKEY* key) {
    X509* certificate = X509_new();
    // Versions count from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Starting a minute in the past keeps a small clock difference from making it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Subject and issuer are the same name, as a self-signed certificate requires.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
    // Clients check an address against the alternative name, and CA:TRUE lets the certificate
    // serve as its own trust root.
    for (const auto& [nid, value] : std::array<std::pair<int, const char*>, 2>{
             {{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "critical,CA:TRUE"}}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        require(extension != nullptr, "extension");
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers the names, the key and the extensions set
    // above.
    require(X509_sign(certificate, key, EVP_sha256()) > 0, "signature du certificat");
    return certificate;
}

}  // namespace

TlsTestServer::TlsTestServer(std::map<std::string, Answer> routes) : routes_(std::move(routes)) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    require(key != nullptr, "clé");
    X509* certificate = make_certificate(key);
    certificate_pem_ = pem_of(certificate);

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    require(context != nullptr, "contexte");
    require(SSL_CTX_use_certificate(context, certificate) == 1 && SSL_CTX_use_PrivateKey(context, key) == 1,
            "certificat");
    // The context holds its own references to both, so the local ones can be released.
    X509_free(certificate);
    EVP_PKEY_free(key);
    ssl_context_ = context;

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    require(listener_ >= 0, "socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 takes any free port; getsockname below tells which.
    address.sin_port = 0;
    require(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    require(listen(listener_, 16) == 0, "listen");
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since serve() reads the listener, the context and the routes.
    thread_ = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer() {
    stopping_ = true;
    // The thread has to end before the listener is closed and the context freed, because it uses
    // both.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
}

std::vector<std::string> TlsTestServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void TlsTestServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // Waking after 20 ms without a client lets the loop see stopping_ soon; a blocking accept
        // would hold up the destructor.
        if (poll(&waiting, 1, 20) <= 0) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        close(client);
    }
}

void TlsTestServer::answer(int client) {
    // A client that stays silent for 5 seconds makes the read fail, so it cannot hold the single
    // thread for good.
    timeval timeout{5, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_context_));
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        std::string request;
        std::array<char, 4096> buffer{};
        // Reading ends with the headers; a body is not waited for. The size limit stops a request
        // whose headers never end.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const int n = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
            if (n <= 0) break;
            request.append(buffer.data(), static_cast<std::size_t>(n));
        }
        // "GET /a?x=1 HTTP/1.1" gives "/a?x=1". When no space is found, npos + 1 wraps to 0 and
        // the target is recorded as empty.
        const auto first_space = request.find(' ');
        const auto second_space = request.find(' ', first_space + 1);
        const std::string target = first_space == std::string::npos || second_space == std::string::npos
                                       ? std::string()
                                       : request.substr(first_space + 1, second_space - first_space - 1);
        {
            const std::lock_guard lock(mutex_);
            // Recorded before the reply goes out, so a test that has its answer already finds the
            // target in requests().
            requests_.push_back(target);
        }
        // Routes are looked up without the query, while the recorded target keeps it.
        const std::string path = target.substr(0, target.find('?'));
        const auto route = routes_.find(path);
        const Answer found = route == routes_.end() ? Answer{404, "introuvable"} : route->second;
        const std::string reply = "HTTP/1.1 " + std::to_string(found.status) +
                                  " Reponse\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                  std::to_string(found.body.size()) + "\r\n" +
                                  (found.location.empty() ? "" : "Location: " + found.location + "\r\n") +
                                  "Connection: close\r\n\r\n" + found.body;
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    // OpenSSL keeps errors per thread, so those of a failed handshake are cleared before the next
    // client.
    ERR_clear_error();
}

}  // namespace talvek::testing

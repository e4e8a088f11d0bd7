// Over 400 lines: every wire-level case shares one fixture, a real server on loopback.
#include "lan/lan_server.hpp"
#include "lan/login_proof.hpp"
#include "lan/state_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <thread>

#include "commands/command_table.hpp"
#include "commands/lan_commands.hpp"
#include "loopback_client.hpp"
#include "test_support.hpp"

namespace {

using talvek::testing::LoopbackClient;
using talvek::testing::round_trip;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// A listener on 127.0.0.1 held by the test, to make a port busy.
class PortHolder {
public:
    // Port 0 lets the system choose a free port. Nothing is thrown when the bind fails: held()
    // then answers false, so a test that needs the port to be busy has to check it first.
    explicit PortHolder(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The listen call runs only after a successful bind, and held_ needs both.
        held_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&  // NOLINT
                ::listen(fd_, 4) == 0;
        // With port 0 the number exists only once bind has run, so it is read back from the socket
        // and turned from network to host byte order.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);  // NOLINT
        port_ = ntohs(address.sin_port);
    }
    // Closing the socket frees the port, so a holder has to stay in scope until the server under
    // test has started.
    ~PortHolder() { ::close(fd_); }
    // A copy would share the descriptor and close it a second time.
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    [[nodiscard]] bool held() const { return held_; }
    [[nodiscard]] std::uint16_t port() const { return port_; }

private:
    int fd_{-1};
    bool held_{false};
    std::uint16_t port_{0};
};

// The login tests feed the two hashes "p" and "m" of account awa to sign_in_proof. Record p1
// stands at version 2, so a change based on 2 is expected to come out as version 3.
const char* const k_snapshot = R"({
  "identifiant_paquet": "com.talvek.ombrel",
  "structure": {"nomOrganisme": "ONG Espoir"},
  "comptes": [{"id": "c1", "identifiant": "awa", "role": "gestionnaire", "actif": true,
               "pin_hash_hex": "p", "mot_de_passe_hash_hex": "m", "sel_hex": "s"}],
  "tables": {"projets_conventions_ong": [{"id": "p1", "version_enregistrement": 2}]}
})";

class LanServerLoopback : public ::testing::Test {
protected:
    // A call replaces shared_ with an empty state, so a second server in the same test knows
    // nothing from memory. What it still knows was read from the files under data_, which is how a
    // restart of the host is played.
    std::unique_ptr<talvek::lan::LanServer> make_server(talvek::lan::LanServerOptions options = {}) {
        shared_ = std::make_shared<talvek::SharedLanState>();
        talvek::lan::LanEnv env = talvek::lan::system_lan_env();
        env.app_data_dir = [this]() -> std::optional<std::filesystem::path> { return data_.path(); };
        // The address and the probe targets are set over whatever the caller passed; deadlines and
        // connection caps in `options` are kept.
        options.bind_address = "127.0.0.1";
        // Only loopback is asked for a route, so the announced address is 127.0.0.1.
        options.probe_targets = {{"127.0.0.1", 9}};
        return std::make_unique<talvek::lan::LanServer>(shared_, env, talvek::lan::embedded_interface_files(), options);
    }

    static std::uint16_t port_of(const Json& status) { return status["port"].get<std::uint16_t>(); }

    // The 4 skips the blank line itself: "HTTP/1.1 200 OK\r\n\r\nabc" gives "abc". An answer
    // without the end of its headers gives an empty string, which Json::parse then rejects with an
    // exception that fails the test.
    static std::string body_of(const std::string& response) {
        const auto end = response.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : response.substr(end + 4);
    }

    // Content-Length is taken from the dumped text, so it counts UTF-8 bytes and not characters.
    // The Authorization header is left out when the token is empty.
    static std::string post(std::uint16_t port, const std::string& path, const Json& body,
                            const std::string& token = "") {
        const std::string text = body.dump();
        std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
                              "\r\n";
        if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
        // The blank line that ends the headers is added last, because the optional Authorization
        // header has to come before it.
        return round_trip(port, request + "\r\n" + text);
    }

    // Owned by the fixture, so the folder outlives the servers local to a test body, and two
    // servers made one after the other see the same files.
    talvek::testing::TempDir data_;
    // Kept beside the server so that a test can change the state directly, as the address test
    // does with the announced ip.
    std::shared_ptr<talvek::SharedLanState> shared_;
};

TEST_F(LanServerLoopback, WalksToTheNextPortWhenTheAskedOneIsBusyAndAnnouncesLoopbackHere) {
    const PortHolder busy(0);
    ASSERT_TRUE(busy.held());
    auto server = make_server();
    // The text is not JSON, yet the start is expected to succeed: an unreadable snapshot does not
    // keep the server from listening.
    const auto started = server->start(busy.port(), "pas du json");
    ASSERT_TRUE(started.ok()) << started.error().message;
    const Json status = started.value();
    EXPECT_GT(port_of(status), busy.port());
    // Ten ports are tried, the asked one included, so the last possible is the asked one plus 9:
    // with 50000 busy, the answer lies between 50001 and 50009.
    EXPECT_LE(port_of(status), busy.port() + 9);
    EXPECT_EQ(status["actif"], true);
    EXPECT_EQ(status["ip"], "127.0.0.1");
    EXPECT_EQ(status["url_base"], "http://127.0.0.1:" + std::to_string(port_of(status)));

    // A second start opens nothing new and answers the same address.
    const auto again = server->start(0, k_snapshot);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value()["url_base"], status["url_base"]);
    EXPECT_EQ(again.value()["revision"], 2);  // its snapshot was applied all the same

    server->stop();
    // A stop empties the address and clears `actif`, but the status still gives the last port.
    EXPECT_EQ(server->status()["url_base"], "");
    EXPECT_EQ(server->status()["actif"], false);
    EXPECT_EQ(server->status()["port"], port_of(status));
}

TEST_F(LanServerLoopback, TakesASystemPortWhenTheTenPortsAreBusy) {
    std::vector<std::unique_ptr<PortHolder>> held;
    const PortHolder probe(0);
    // All ten numbers have to fit in 16 bits. A probe on 64999 gives 65000 to 65009; from 65000
    // upwards the range starts at 40000 instead. The probe keeps its own port, which lies outside
    // the range either way.
    const std::uint16_t first = probe.port() >= 65000 ? 40000 : probe.port() + 1;
    for (std::uint16_t p = first; p < first + 10; ++p) {
        held.push_back(std::make_unique<PortHolder>(p));
        // A port that cannot be taken says nothing about the server, so the test is skipped and
        // not failed. The holders already made close their sockets on the way out.
        if (!held.back()->held()) GTEST_SKIP() << "port " << p << " is used by another program";
    }
    auto server = make_server();
    const auto started = server->start(first, "{}");
    ASSERT_TRUE(started.ok()) << started.error().message;
    // A port outside the ten shows that the server gave up walking and let the system choose one.
    EXPECT_TRUE(port_of(started.value()) < first || port_of(started.value()) >= first + 10);
    const std::string answer = round_trip(port_of(started.value()), "GET /api/wifi/info HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// Where a browser looks for an address written in a page served at `page_path` (no query).
std::string resolve_against(const std::string& page_path, std::string reference) {
    // A reference that starts with "/" does not depend on the page it is written in.
    if (reference.starts_with("/")) return reference;
    if (reference.starts_with("./")) reference.erase(0, 2);
    // The last segment of the page path is dropped and its slash kept: "a.js" named by
    // "/modules/projets" becomes "/modules/a.js", while "/rejoindre-equipe/" is kept whole and
    // gives "/rejoindre-equipe/a.js".
    return page_path.substr(0, page_path.rfind('/') + 1) + reference;
}

TEST_F(LanServerLoopback, EveryPageAddressLoadsTheFilesItsPageNames) {
    auto server = make_server();
    const auto started = server->start(0, k_snapshot);
    ASSERT_TRUE(started.ok()) << started.error().message;
    const std::uint16_t port = port_of(started.value());
    // A path ending in a slash, a nested path and the root resolve the same relative reference to
    // three different addresses, so a page that loads its files at one depth could still miss them
    // at another.
    for (const std::string target : {"/rejoindre-equipe/?invite=123456", "/modules/projets", "/"}) {
        const std::string page = round_trip(port, "GET " + target + " HTTP/1.1\r\n\r\n");
        ASSERT_EQ(page.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u) << target;
        const std::string body = body_of(page);
        // The marker has to be the last thing in the head, directly before its closing tag.
        EXPECT_NE(body.find(R"(<meta name="talvek-wifi-host" content="1" /></head>)"), std::string::npos) << target;
        int files = 0;
        for (const std::string attribute : {R"(src=")", R"(href=")"}) {
            // The search restarts one character after the last match, so it moves forward and ends
            // at npos once the attribute no longer occurs.
            for (auto at = body.find(attribute); at != std::string::npos; at = body.find(attribute, at + 1)) {
                const auto start = at + attribute.size();
                // The reference runs up to the next double quote; the second argument of substr is
                // a length, hence the subtraction.
                const std::string reference = body.substr(start, body.find('"', start) - start);
                // The query is cut first, since a slash inside it would be taken for part of the
                // path. Without a "?", find gives npos and substr keeps the whole target.
                const std::string file = resolve_against(target.substr(0, target.find('?')), reference);
                // The file itself, not the page that every unknown address inside the join path gets.
                const std::string expected =
                    "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(talvek::lan::interface_content_type(file)) +
                    "\r\n";
                // HEAD is enough here, because only the status line and the content type are
                // compared.
                EXPECT_EQ(round_trip(port, "HEAD " + file + " HTTP/1.1\r\n\r\n").rfind(expected, 0), 0u)
                    << target << " names " << reference;
                ++files;
            }
        }
        EXPECT_GE(files, 2) << target;  // at least the script and the style sheet
    }
}

TEST_F(LanServerLoopback, ServesTheInterfaceAndRefusesWhatItMustNot) {
    auto server = make_server();
    const auto started = server->start(0, k_snapshot);
    ASSERT_TRUE(started.ok()) << started.error().message;
    const std::uint16_t port = port_of(started.value());

    const std::string page = round_trip(port, "GET /rejoindre-equipe?invite=123456 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u);
    EXPECT_NE(body_of(page).find(R"(<meta name="talvek-wifi-host" content="1" /></head>)"), std::string::npos);
    // The escape %2D is decoded to "-" before the path is matched. The whole answers are equal, so
    // the invite in the query changes neither the headers nor the page.
    EXPECT_EQ(round_trip(port, "GET /rejoindre%2Dequipe HTTP/1.1\r\n\r\n"), page);

    const std::string head = round_trip(port, "HEAD / HTTP/1.1\r\n\r\n");
    // The root and the join address serve the same page, so the headers of one can be held against
    // those of the other. The 4 keeps the blank line that ends them.
    EXPECT_EQ(head, page.substr(0, page.find("\r\n\r\n") + 4));
    // HEAD announces the size of the body that GET would send, although no body follows.
    EXPECT_NE(head.find("Content-Length: " + std::to_string(body_of(page).size()) + "\r\n"), std::string::npos);

    // Compared as a whole, so the order of the headers and the exact policy text are checked too:
    // adding or changing a header means changing this text with it.
    EXPECT_EQ(round_trip(port, "OPTIONS /api/wifi/mutate HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 204 No Content\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n"
              "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; frame-src 'self' blob:; "
              "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'self'; "
              "frame-ancestors 'none'\r\nX-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\n\r\n");
    // One method that pages do not take, and one POST to a page address outside the API.
    for (const char* request : {"PUT / HTTP/1.1\r\n\r\n", "POST /index.html HTTP/1.1\r\n\r\n"}) {
        EXPECT_EQ(round_trip(port, request).rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << request;
    }
    // Parent steps in plain form, a drive letter, parent steps in escaped form, and a file that is
    // merely absent. All four get the same plain 404, so the answer does not tell a path that
    // leaves the interface from one that is missing.
    for (const char* request :
         {"GET /assets/../../secret.txt HTTP/1.1\r\n\r\n", "GET /C:/Windows/win.ini HTTP/1.1\r\n\r\n",
          "GET /%2E%2E/CMakeCache.txt HTTP/1.1\r\n\r\n", "GET /assets/absent.js HTTP/1.1\r\n\r\n"}) {
        const std::string answer = round_trip(port, request);
        EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n", 0), 0u) << request;
        EXPECT_EQ(body_of(answer), "Not Found") << request;
    }
    // The name comes from structure.nomOrganisme in the snapshot given at the start.
    const std::string info = round_trip(port, "GET /api/wifi/info HTTP/1.1\r\n\r\n");
    EXPECT_EQ(Json::parse(body_of(info))["structure_nom"], "ONG Espoir");
}

TEST_F(LanServerLoopback, ASilentPeerIsDroppedAfterTheDeadlineWhileOthersAreServed) {
    talvek::lan::LanServerOptions options;
    options.io_deadline = 2000ms;  // long enough to serve another peer meanwhile, even slowly
    auto server = make_server(options);
    const std::uint16_t port = port_of(server->start(0, "{}").value());

    // Taken before the peers connect: their deadlines start later, so no wait is counted short.
    const auto before = std::chrono::steady_clock::now();
    // This peer connects and sends nothing at all, while the next one stops in the middle of its
    // headers: the deadline has to cover both.
    LoopbackClient silent(port);
    LoopbackClient half(port);
    ASSERT_TRUE(silent.connected());
    half.send("GET /api/wifi/info HTTP/1.1\r\nHost:");  // a header block that never ends
    EXPECT_EQ(round_trip(port, "GET /api/wifi/info HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200 OK", 0), 0u);
    // Served while both peers were still held open.
    EXPECT_TRUE(silent.waiting());
    // These two checks tell that the request above was served beside the open peers and not after
    // they had been dropped. A server handling one peer at a time would fail here.
    EXPECT_TRUE(half.waiting());

    // Set to true so that the check below passes only if receive_all itself writes false. The
    // client waits up to 10 seconds for data and the server 2, so a close by the server comes
    // first.
    bool timed_out = true;
    EXPECT_EQ(silent.receive_all(&timed_out), "");  // closed without an answer
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(half.receive_all(&timed_out), "");
    EXPECT_FALSE(timed_out);
    // A peer dropped too early would also give an empty answer; the elapsed time rules that out.
    EXPECT_GE(std::chrono::steady_clock::now() - before, options.io_deadline);
}

TEST_F(LanServerLoopback, ABodyCutShortIsServedAfterTheDeadlineAsReceived) {
    talvek::lan::LanServerOptions options;
    options.io_deadline = 300ms;
    auto server = make_server(options);
    const std::uint16_t port = port_of(server->start(0, "{}").value());
    LoopbackClient client(port);
    // The body is 12 bytes long where 100 are announced, so the server goes on waiting until its
    // 300 ms have passed.
    client.send(
        "POST /api/wifi/rejoindre HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n"
        "{\"code\":\"1\"}");
    const std::string answer = client.receive_all();
    // The 404 with its message shows that the short body was parsed and its code looked up: the
    // empty snapshot holds no invitation. Headers that never end get no answer at all, as the
    // silent peer test shows.
    EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found", 0), 0u);
    EXPECT_EQ(Json::parse(body_of(answer))["erreur"], "Code d'invitation introuvable sur l'appareil maître.");
}

TEST_F(LanServerLoopback, APeerTricklingItsRequestIsDroppedAtTheRequestDeadline) {
    talvek::lan::LanServerOptions options;
    // A read deadline no trickle comes near: only the request's own deadline can end it.
    options.io_deadline = 60s;
    options.request_deadline = 1000ms;
    auto server = make_server(options);
    const std::uint16_t port = port_of(server->start(0, "{}").value());
    const auto before = std::chrono::steady_clock::now();
    LoopbackClient slow(port);
    const std::string request = "GET /api/wifi/info HTTP/1.1\r\nX-Lent: ";
    // A byte now and then, until the server closes (a send then fails) or long past the deadline.
    const auto give_up = before + 30s;
    // The prefix is 37 bytes long. At one byte per 50 ms, about 20 are sent when the 1000 ms
    // deadline falls, so the headers are still open. Should it fall later, the filler "a" only
    // lengthens the X-Lent value and still does not end them.
    for (std::size_t i = 0; slow.waiting() && std::chrono::steady_clock::now() < give_up; ++i) {
        if (!slow.send(std::string(1, i < request.size() ? request[i] : 'a'))) break;
        std::this_thread::sleep_for(50ms);
    }
    bool timed_out = true;
    EXPECT_EQ(slow.receive_all(&timed_out), "");
    // A reset of the connection counts as a close too, since receive_all reports a timeout only
    // for EAGAIN and EWOULDBLOCK.
    EXPECT_FALSE(timed_out);
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, options.request_deadline);
    // Ending well below 60 seconds shows that the request deadline closed the connection and not
    // the read deadline.
    EXPECT_LT(waited, options.io_deadline);
}

TEST_F(LanServerLoopback, OneAddressCannotTakeMoreThanItsShareOfConnections) {
    talvek::lan::LanServerOptions options;
    options.max_connections_per_peer = 2;
    options.io_deadline = 60s;  // the first two stay open for the whole test
    auto server = make_server(options);
    const std::uint16_t port = port_of(server->start(0, "{}").value());
    // Accepted in the order they connected: the first two are counted before the third.
    LoopbackClient first(port);
    LoopbackClient second(port);
    LoopbackClient third(port);
    // The request is complete, so the empty answer below can only mean that the connection was
    // turned away, not that the server was waiting for more.
    third.send("GET /api/wifi/info HTTP/1.1\r\n\r\n");
    bool timed_out = true;
    EXPECT_EQ(third.receive_all(&timed_out), "");
    EXPECT_FALSE(timed_out);
}

TEST_F(LanServerLoopback, RequestsFromOtherSitesAreRefusedOnTheWire) {
    auto server = make_server();
    const std::uint16_t port = port_of(server->start(0, k_snapshot).value());
    // The Host header names another site although the connection reaches this server, as happens
    // when a foreign name is made to resolve to this address.
    const std::string rebound = round_trip(port, "GET /api/wifi/info HTTP/1.1\r\nHost: evil.example:80\r\n\r\n");
    EXPECT_EQ(rebound.rfind("HTTP/1.1 421 Misdirected Request\r\n", 0), 0u) << rebound;
    // A browser lets a page of another site post text/plain without asking the server first, so
    // the API takes the type as a reason to refuse, even though the body is valid JSON.
    const std::string form = round_trip(port,
                                        "POST /api/wifi/rejoindre HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                        "text/plain\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(form.rfind("HTTP/1.1 415 Unsupported Media Type\r\n", 0), 0u) << form;
}

TEST_F(LanServerLoopback, ConnectionsBeyondTheCapAreClosedAtOnce) {
    talvek::lan::LanServerOptions options;
    // The total cap is lowered here, unlike in the test of the share per address.
    options.max_connections = 2;
    options.io_deadline = 2000ms;
    auto server = make_server(options);
    const std::uint16_t port = port_of(server->start(0, "{}").value());

    // Accepted in the order they connected: the first two are counted before the third.
    LoopbackClient first(port);
    LoopbackClient second(port);
    LoopbackClient third(port);
    third.send("GET /api/wifi/info HTTP/1.1\r\n\r\n");
    bool timed_out = true;
    EXPECT_EQ(third.receive_all(&timed_out), "");
    EXPECT_FALSE(timed_out);  // closed, not left waiting

    // Each call blocks until the server closes that connection, which its 2 second deadline brings
    // about.
    first.receive_all();
    second.receive_all();  // dropped by the deadline: room again, once the server counted them out
    std::string answer;
    // A client can see the close before the server has lowered its count, so an empty answer is
    // tried again. The 20 seconds bound the wait: if no room ever comes back, the answer stays
    // empty and the check below fails.
    for (const auto give_up = std::chrono::steady_clock::now() + 20s;
         answer.empty() && std::chrono::steady_clock::now() < give_up;) {
        answer = round_trip(port, "GET /api/wifi/info HTTP/1.1\r\n\r\n");
        if (answer.empty()) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0u) << answer;
}

TEST_F(LanServerLoopback, AChangeAnsweredOkSurvivesARestartOfTheHost) {
    std::string token;
    {
        // The inner scope ends the first server before the second is made, so nothing is handed
        // over except through the files.
        auto server = make_server();
        const std::uint16_t port = port_of(server->start(0, k_snapshot).value());
        // The challenge has to be fetched before the login, because both proofs are computed from
        // it.
        const std::string salt = round_trip(port, "GET /api/wifi/salt?identifiant=awa HTTP/1.1\r\n\r\n");
        const std::string challenge = Json::parse(body_of(salt))["challenge"].get<std::string>();
        // The account is stored as "awa" and signs in as "Awa": case is ignored. The hashes
        // themselves are not sent, only the proofs made from them and the challenge.
        const std::string login = post(port, "/api/wifi/login",
                                       {{"identifiant", "Awa"},
                                        {"challenge", challenge},
                                        {"preuve_pin", talvek::lan::sign_in_proof("p", challenge)},
                                        {"preuve_mdp", talvek::lan::sign_in_proof("m", challenge)}});
        token = Json::parse(body_of(login))["token"].get<std::string>();
        // 64 lowercase hexadecimal digits, that is 32 bytes.
        ASSERT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        // The base version equals the version of p1 in the snapshot, so the change applies without
        // a conflict.
        const std::string changed = post(port, "/api/wifi/mutate",
                                         {{"op_uuid", "op-1"},
                                          {"type", "upsert"},
                                          {"table", "projets_conventions_ong"},
                                          {"base_version", 2},
                                          {"record", {{"id", "p1"}, {"intitule", "Forage"}}}},
                                         token);
        ASSERT_EQ(changed.rfind("HTTP/1.1 200 OK", 0), 0u) << changed;
    }  // the window closes before the main device pulled

    // The folder below TALVEK carries the identifiant_paquet of the snapshot.
    const auto file = data_.path() / "TALVEK" / "com.talvek.ombrel" / "wifi_state.json";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. The file holds sessions, so its
    // owner alone may read and write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto server = make_server();
    // The snapshot is the old one, with p1 at version 2 and without a title. The kept change has
    // to be laid over it again, or the start would undo what the device was told had been saved.
    const auto started = server->start(0, k_snapshot);
    ASSERT_TRUE(started.ok());
    const Json pulled = server->pull();
    ASSERT_EQ(pulled["mutations"].size(), 1u);
    // Version 2 from the snapshot plus one for the change.
    EXPECT_EQ(pulled["mutations"][0]["record"]["version_enregistrement"], 3);
    EXPECT_EQ(pulled["sessions"].size(), 1u);  // the session came back too
    // The token dates from before the restart, so this request passes only if the session was
    // restored with it.
    const std::string snapshot = round_trip(
        port_of(started.value()), "GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n");
    EXPECT_EQ(Json::parse(body_of(snapshot))["tables"]["projets_conventions_ong"][0]["intitule"], "Forage");
}

TEST_F(LanServerLoopback, AChangeTheDiskCannotKeepIsRefusedAndConfirmedOnceKept) {
    auto server = make_server();
    const std::uint16_t port = port_of(server->start(0, k_snapshot).value());
    const std::string salt = round_trip(port, "GET /api/wifi/salt?identifiant=awa HTTP/1.1\r\n\r\n");
    const std::string challenge = Json::parse(body_of(salt))["challenge"].get<std::string>();
    // A missing token gives "" through the default, so a failed login stops at the assertion
    // below.
    const std::string token = Json::parse(body_of(post(port, "/api/wifi/login",
                                                       {{"identifiant", "awa"},
                                                        {"challenge", challenge},
                                                        {"preuve_pin", talvek::lan::sign_in_proof("p", challenge)},
                                                        {"preuve_mdp", talvek::lan::sign_in_proof("m", challenge)}})))
                                  .value("token", "");
    ASSERT_FALSE(token.empty());
    // A folder where the file should be: every write of it fails until it is gone.
    const auto file = data_.path() / "TALVEK" / "com.talvek.ombrel" / "wifi_state.json";
    // The file already exists at this point, and a folder cannot take its name until it is
    // removed. The child "bloque" keeps the folder from being empty, so a plain remove of it fails
    // as well.
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "bloque");
    // p9 is not in the snapshot, so this adds a record and needs no base version.
    const Json change{{"op_uuid", "op-disque"},
                      {"type", "upsert"},
                      {"table", "projets_conventions_ong"},
                      {"record", {{"id", "p9"}, {"intitule", "Puits"}}}};
    // The change must not be answered as done while it exists in memory alone: the device would
    // forget it, and a restart would lose it.
    const std::string refused = post(port, "/api/wifi/mutate", change, token);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503 Service Unavailable", 0), 0u) << refused;
    const Json refusal = Json::parse(body_of(refused));
    EXPECT_EQ(refusal["ok"], false);
    EXPECT_EQ(refusal["reessayer"], true);
    EXPECT_EQ(refusal["erreur"], talvek::lan::k_not_kept);
    // Sent again by the device while the disk still fails: refused again.
    EXPECT_EQ(post(port, "/api/wifi/mutate", change, token).rfind("HTTP/1.1 503", 0), 0u);

    std::filesystem::remove_all(file);
    // The same op_uuid is sent a third time. Had a refused attempt been remembered as applied,
    // this one would be answered as a repeat without being written.
    const std::string kept = post(port, "/api/wifi/mutate", change, token);
    ASSERT_EQ(kept.rfind("HTTP/1.1 200 OK", 0), 0u) << kept;
    const Json on_disk = Json::parse(talvek::testing::read_file(file));
    EXPECT_EQ(on_disk["applied_op_uuids"], Json::array({"op-disque"}));
    ASSERT_EQ(on_disk["pending_mutations"].size(), 1u);  // once, however often it was sent
    // The change is also handed to the main device, with the title that was sent.
    EXPECT_EQ(server->pull()["mutations"][0]["record"]["intitule"], "Puits");
}

TEST_F(LanServerLoopback, CommandsCheckTheirArgumentsAndAnswerJsonText) {
    auto server = make_server();
    talvek::CommandTable table;
    talvek::register_lan_commands(table, *server);

    // Refused in turn: no snapshot text, a port above 65535, and a token that is a number instead
    // of text.
    EXPECT_FALSE(table.call("demarrer_serveur_wifi", {{"port", 0u}}).ok());
    EXPECT_FALSE(table.call("demarrer_serveur_wifi", {{"port", 70000u}, {"snapshotJson", "{}"}}).ok());
    EXPECT_FALSE(table.call("revoquer_session_wifi", {{"token", 5}}).ok());

    // Port 0 asks for the default port, not for one chosen by the system.
    const auto started = table.call("demarrer_serveur_wifi", {{"port", 0u}, {"snapshotJson", k_snapshot}});
    ASSERT_TRUE(started.ok()) << started.error().message;
    // The command answers a JSON string whose content is itself JSON, so it has to be parsed once
    // more.
    const Json status = Json::parse(started.value().get<std::string>());
    EXPECT_EQ(status["actif"], true);
    EXPECT_EQ(Json::parse(table.call("etat_serveur_wifi", Json::object()).value().get<std::string>()), status);

    const auto invalid = table.call("maj_snapshot_wifi", {{"snapshotJson", "{pas"}});
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().message.rfind("Snapshot JSON invalide : ", 0), 0u);
    const auto published = table.call("maj_snapshot_wifi", {{"snapshotJson", "{}"}});
    // The unreadable text before it used up no revision: this snapshot gives 3 and the changes
    // below give 4. The extra parentheses are needed because the macro would split the braces at
    // their commas.
    EXPECT_EQ(Json::parse(published.value().get<std::string>()), (Json{{"ok", true}, {"revision", 3}}));
    const auto changed =
        table.call("maj_changements_wifi",
                   {{"changesJson",
                     R"({"changements": {"projets_conventions_ong": [{"id": "p2", "version_enregistrement": 1}]}})"}});
    ASSERT_TRUE(changed.ok()) << changed.error().message;
    EXPECT_EQ(Json::parse(changed.value().get<std::string>()), (Json{{"ok", true}, {"revision", 4}}));
    const auto unreadable = table.call("maj_changements_wifi", {{"changesJson", "[1"}});
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().message.rfind("Changements JSON invalides : ", 0), 0u);
    // Readable JSON, but an array where an object with `changements` is expected.
    EXPECT_FALSE(table.call("maj_changements_wifi", {{"changesJson", "[]"}}).ok());

    const Json pulled = Json::parse(table.call("tirer_mutations_wifi", Json::object()).value().get<std::string>());
    EXPECT_EQ(pulled["mutations"], Json::array());
    // Revoking a token that no session has is not an error: the answer is null, as for a real one.
    EXPECT_TRUE(table.call("revoquer_session_wifi", {{"token", "x"}}).value().is_null());
    EXPECT_TRUE(table.call("arreter_serveur_wifi", Json::object()).value().is_null());
    EXPECT_EQ(Json::parse(table.call("etat_serveur_wifi", Json::object()).value().get<std::string>())["actif"], false);
}

TEST_F(LanServerLoopback, AddressCommandAnswersTheRunningAddressOrTheOneAStartWouldAnnounce) {
    auto server = make_server();
    talvek::CommandTable table;
    talvek::register_lan_commands(table, *server);
    // Called again after each step, so the three answers come from the same command in different
    // server states.
    auto address = [&table] {
        const auto answer = table.call("adresse_serveur_wifi", Json::object());
        EXPECT_TRUE(answer.ok());
        return Json::parse(answer.value().get<std::string>());
    };
    // The command takes no arguments but still wants an object, and refuses an array.
    EXPECT_FALSE(table.call("adresse_serveur_wifi", Json::array()).ok());

    // If the stopped server answered from its state, this old address would come back; the
    // expected answer is worked out anew.
    shared_->state.ip = "10.9.8.7";  // what an earlier start announced on another network
    const Json idle{{"ip", "127.0.0.1"}, {"port", 47820}, {"url_base", "http://127.0.0.1:47820"}};
    EXPECT_EQ(address(), idle);

    // With the default port taken, the running port differs from 47820, so the answer below cannot
    // be the idle one by chance.
    const PortHolder busy(talvek::lan::k_default_port);  // the start walks past it when it is held
    const auto started = table.call("demarrer_serveur_wifi", {{"port", 0u}, {"snapshotJson", "{}"}});
    ASSERT_TRUE(started.ok()) << started.error().message;
    const Json status = Json::parse(started.value().get<std::string>());
    EXPECT_EQ(address(), (Json{{"ip", status["ip"]}, {"port", status["port"]}, {"url_base", status["url_base"]}}));

    ASSERT_TRUE(table.call("arreter_serveur_wifi", Json::object()).ok());
    // The status keeps the last port after a stop, but this command goes back to what the next
    // start would announce.
    EXPECT_EQ(address(), idle);
}

}  // namespace

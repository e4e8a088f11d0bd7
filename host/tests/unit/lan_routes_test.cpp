/*
 * Runs requests through the dispatcher of the local server, without a socket, and checks the
 * status, type, body and serialized headers that come back. The fixture offers two sources of
 * files, an embedded map and a folder on disk, with one file placed outside the folder and a link
 * leading to it. One table of rows covers routing and file lookup, and a second covers the checks
 * on host, origin and content type that come before a handler answers. The remaining tests fix the
 * exact header text, the marker put into the page and the reading of unusable bodies.
 */
#include "lan/lan_routes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include "lan_fixture.hpp"

namespace {

using talvek::lan::Request;
using talvek::lan::Response;
using talvek::testing::Json;

// The values must outlive every answer, because the lookup hands out views into them; a constant
// at namespace level does. std::less<> lets find take a string_view without building a string
// first.
const std::map<std::string, std::string, std::less<>> k_files{
    {"index.html", "<html><head><title>T</title></head><body></body></html>"},
    {"favicon.ico", "ico"},
    {"logo.SVG", "<svg/>"},
    {"assets/app.js", "console.log(1)"},
};

class LanRoutes : public ::testing::Test, protected talvek::testing::LanFixture {
protected:
    LanRoutes() {
        // Stands for the files built into the program: nullopt means that the path is not among
        // them. "extra/notes.json" is absent from the map, so the row that asks for it can only be
        // answered from the disk folder.
        files.embedded = [](std::string_view path) -> std::optional<std::string_view> {
            const auto it = k_files.find(path);
            if (it == k_files.end()) return std::nullopt;
            return std::string_view(it->second);
        };
        files.disk_dir = disk.path() / "dist";
        std::filesystem::create_directories(files.disk_dir / "extra");
        // Each stream is a temporary that closes at the end of its statement, so the content is on
        // disk before a request reads it.
        std::ofstream(files.disk_dir / "extra" / "notes.json") << "{}";
        std::ofstream(disk.path() / "secret.txt") << "secret";
        // The link lies inside the served folder but its target lies outside. A check on the text
        // of the path alone would let it through, so the lookup has to judge where the link leads.
        std::filesystem::create_symlink(disk.path() / "secret.txt", files.disk_dir / "lien.txt");
        // From here on the state belongs to shared. Tests of this fixture must go through
        // shared.state, as the inherited state has been moved from.
        shared.state = std::move(state);
    }

    // Sends any method, despite its name. The JSON content type is set each time because a POST
    // without it is refused with 415 before its route is reached.
    Response get(const std::string& method, const std::string& path, const std::string& body = "") {
        Request request;
        request.method = method;
        request.path = path;
        request.body = body;
        request.content_type = "application/json";
        return send(request);
    }

    // The context is made anew for each request, so a test may change files beforehand, as the one
    // that removes the embedded source does.
    Response send(const Request& request) {
        const talvek::lan::RouteContext context{shared, env, files};
        return talvek::lan::dispatch(request, "127.0.0.1", context);
    }

    talvek::testing::TempDir disk;
    talvek::lan::FileSource files;
    talvek::SharedLanState shared;
};

// One request and the answer expected for it. As an empty body is not compared, the OPTIONS row
// says nothing about the body it gets.
struct RouteCase {
    std::string name;
    std::string method;
    std::string path;
    int status;
    std::string content_type;
    std::string body;  // "" : not checked
};

class LanRouteTable : public LanRoutes, public ::testing::WithParamInterface<RouteCase> {};

// The embedded index.html with the marker inserted just before its closing head tag. Page routes
// must answer with this text, not with the stored one.
const std::string k_page =
    R"(<html><head><title>T</title><meta name="talvek-wifi-host" content="1" /></head><body></body></html>)";

TEST_P(LanRouteTable, AnswersWithTheStatusTypeAndBodyOfTheRow) {
    const RouteCase& c = GetParam();
    const Response response = get(c.method, c.path);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.content_type, c.content_type);
    if (!c.body.empty()) {
        EXPECT_EQ(response.body_text(), c.body);
    }
}

// A GET that matches no API route and does not look like a file gets the page, so the browser can
// resolve its own routes; "/assets/absent.js" looks like a file and gets 404. Paths under
// "/rejoindre-equipe" get the page even with a dot inside. The NulByte row gives the length 22 (17
// characters, the NUL, then ".png"): without it the string would end at the NUL and name a file
// that exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanRouteTable,
    ::testing::Values(
        RouteCase{"OptionsAnywhere", "OPTIONS", "/api/wifi/mutate", 204, "text/plain", ""},
        RouteCase{"PutIsNotAllowed", "PUT", "/", 405, "text/plain", "Method Not Allowed"},
        RouteCase{"PostOnAFile", "POST", "/index.html", 405, "text/plain", "Method Not Allowed"},
        RouteCase{"ApiPathIsCaseSensitive", "POST", "/api/wifi/LOGIN", 405, "text/plain", "Method Not Allowed"},
        RouteCase{"JsonRoute", "GET", "/api/wifi/info", 200, "application/json; charset=utf-8", ""},
        RouteCase{"ApiPathWithTheWrongMethodLoadsThePage", "GET", "/api/wifi/login", 200, "text/html; charset=utf-8",
                  k_page},
        RouteCase{"Root", "GET", "/", 200, "text/html; charset=utf-8", k_page},
        RouteCase{"JoinPage", "GET", "/rejoindre-equipe", 200, "text/html; charset=utf-8", k_page},
        RouteCase{"JoinPageWithADotInside", "GET", "/rejoindre-equipe/v1.2", 200, "text/html; charset=utf-8", k_page},
        RouteCase{"ClientSideRoute", "GET", "/modules/projets", 200, "text/html; charset=utf-8", k_page},
        RouteCase{"EmbeddedScript", "GET", "/assets/app.js", 200, "application/javascript; charset=utf-8",
                  "console.log(1)"},
        RouteCase{"Icon", "GET", "/favicon.ico", 200, "image/x-icon", "ico"},
        RouteCase{"SuffixIgnoresCase", "GET", "/logo.SVG", 200, "image/svg+xml", "<svg/>"},
        RouteCase{"FileOnDisk", "GET", "//extra/notes.json", 200, "application/json; charset=utf-8", "{}"},
        RouteCase{"Missing", "GET", "/assets/absent.js", 404, "text/plain", "Not Found"},
        RouteCase{"ParentFolder", "GET", "/assets/../../secret.txt", 404, "text/plain", "Not Found"},
        RouteCase{"DriveLetter", "GET", "/C:/Windows/win.ini", 404, "text/plain", "Not Found"},
        RouteCase{"Backslash", "GET", "/\\secret.txt", 404, "text/plain", "Not Found"},
        RouteCase{"LinkLeadingOutOfTheFolder", "GET", "/lien.txt", 404, "text/plain", "Not Found"},
        RouteCase{"NulByte", "GET", std::string("/extra/notes.json\0.png", 22), 404, "text/plain", "Not Found"}),
    [](const auto& info) { return info.param.name; });

// Every answer forbids framing, type sniffing and scripts from anywhere but the server.
const std::string k_security =
    "Content-Security-Policy: default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; frame-src 'self' blob:; "
    "worker-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\n";

// Content-Length gives the size of the page that a GET would send, although the text stops at the
// blank line after the headers.
TEST_F(LanRoutes, HeadAnswersTheHeadersOfTheSameGetWithoutBody) {
    Response page = get("HEAD", "/");
    EXPECT_EQ(talvek::lan::serialize_response(page, /*head_only=*/true),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  std::to_string(k_page.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n" + k_security +
                  "\r\n");
}

// The whole text is compared, so an added, dropped or reordered header fails here. The length is
// taken from the body in bytes, as HTTP counts it.
TEST_F(LanRoutes, ResponsesCarryExactlyTheFourHeadersAndTheSecurityOnes) {
    const Response answer = get("GET", "/api/wifi/info");
    const std::string text = talvek::lan::serialize_response(answer, false);
    const std::string body = answer.body_text();
    EXPECT_EQ(text, "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n" +
                        k_security + "\r\n" + body);
    // A status without a phrase of its own falls back to the one for 500.
    EXPECT_EQ(talvek::lan::reason_phrase(418), "Internal Server Error");
}

// Without a closing head tag the marker goes in front of everything. With several such tags it
// goes before each of them, not just the first.
TEST_F(LanRoutes, PageWithoutHeadGetsTheMarkerInFront) {
    EXPECT_EQ(talvek::lan::inject_marker("<p>x</p>"), R"(<meta name="talvek-wifi-host" content="1" /><p>x</p>)");
    EXPECT_EQ(
        talvek::lan::inject_marker("</head></head>"),
        R"(<meta name="talvek-wifi-host" content="1" /></head><meta name="talvek-wifi-host" content="1" /></head>)");
}

TEST_F(LanRoutes, WithoutAnEmbeddedPageThePageRouteSaysSo) {
    // An empty std::function stands for a host without embedded files. The disk folder holds no
    // index.html either, so the page route has nothing to serve and answers with its own text
    // instead of "Not Found".
    files.embedded = nullptr;
    const Response response = get("GET", "/");
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body_text(), "index.html introuvable");
}

// Text that does not parse, a list, and lists nested 100 deep all end as an empty object. The
// handler then finds no code in it and answers 404 as for an unknown invitation, so a bad body
// never needs an error of its own.
TEST_F(LanRoutes, BodiesThatAreNotJsonObjectsReadAsEmptyObjects) {
    for (const std::string& body :
         std::vector<std::string>{"pas du json", "[1,2]", std::string(100, '[') + std::string(100, ']')}) {
        const Response response = get("POST", "/api/wifi/rejoindre", body);
        EXPECT_EQ(response.status, 404) << body;
        EXPECT_EQ(Json::parse(response.body_text())["erreur"], "Code d'invitation introuvable sur l'appareil maître.");
    }
}

// The headers that describe a caller, and the status they lead to. For a POST the value 404 means
// accepted: the request passed the checks and the join handler did not know its code.
struct CallerCase {
    std::string name;
    std::string method;
    std::string host;
    std::string origin;
    std::string content_type;
    int status;
};

class LanCallers : public LanRoutes, public ::testing::WithParamInterface<CallerCase> {};

// A POST goes to the join route and a GET to the info route. No invitation exists in the state, so
// code "000000" is unknown and an accepted POST gives 404, distinct from the refusals 421, 403 and
// 415.
TEST_P(LanCallers, AreAcceptedOnlyUnderALocalNameFromTheirOwnPageWithJson) {
    const CallerCase& c = GetParam();
    Request request;
    request.method = c.method;
    request.path = c.method == "POST" ? "/api/wifi/rejoindre" : "/api/wifi/info";
    request.host = c.host;
    request.origin = c.origin;
    request.content_type = c.content_type;
    request.body = R"({"code":"000000"})";
    EXPECT_EQ(send(request).status, c.status);
}

const std::string k_json = "application/json";

INSTANTIATE_TEST_SUITE_P(
    Cases, LanCallers,
    ::testing::Values(CallerCase{"AddressAndPort", "GET", "192.168.1.23:47820", "", "", 200},
                      CallerCase{"NoHostAtAll", "GET", "", "", "", 200},
                      CallerCase{"Localhost", "GET", "LOCALHOST", "", "", 200},
                      CallerCase{"BracketedIpv6", "GET", "[fe80::1]:47820", "", "", 200},
                      CallerCase{"TestName", "GET", "talvek-maitre.test:47820", "", "", 200},
                      CallerCase{"LocalName", "GET", "bureau.local", "", "", 200},
                      CallerCase{"HomeArpaWithDot", "GET", "pc.home.arpa.", "", "", 200},
                      CallerCase{"SubLocalhost", "GET", "a.localhost", "", "", 200},
                      CallerCase{"PublicName", "GET", "evil.example", "", "", 421},
                      CallerCase{"SuffixNotALabel", "GET", "eviltest", "", "", 421},
                      CallerCase{"BareSuffix", "GET", ".test", "", "", 421},
                      CallerCase{"NumericLookalike", "GET", "192.168.1.300", "", "", 421},
                      CallerCase{"BadPort", "GET", "10.0.0.1:http", "", "", 421},
                      CallerCase{"SameOrigin", "POST", "10.0.0.1:47820", "http://10.0.0.1:47820", k_json, 404},
                      CallerCase{"OtherOrigin", "POST", "10.0.0.1:47820", "http://evil.example", k_json, 403},
                      CallerCase{"HttpsOrigin", "POST", "10.0.0.1:47820", "https://10.0.0.1:47820", k_json, 403},
                      CallerCase{"NullOrigin", "POST", "10.0.0.1:47820", "null", k_json, 403},
                      CallerCase{"JsonWithCharset", "POST", "10.0.0.1", "", "Application/JSON; charset=utf-8", 404},
                      CallerCase{"FormText", "POST", "10.0.0.1", "", "text/plain", 415},
                      CallerCase{"NoType", "POST", "10.0.0.1", "", "", 415},
                      CallerCase{"JsonLookalike", "POST", "10.0.0.1", "", "application/jsonp", 415}),
    [](const auto& info) { return info.param.name; });

}  // namespace

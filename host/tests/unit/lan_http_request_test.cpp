/*
 * Feeds raw HTTP text to RequestReader and checks the request it builds, the length it accepts and
 * the lookup of query parameters. A table of cases drives one test: the reads go in one by one, a
 * closing peer is played by finish(), and the last state decides whether there is a request to
 * compare. NeedMore means the reader waits for more bytes, Ready that the request can be read, and
 * Close that the connection ends without an answer. Each case has a reader of its own, so nothing
 * carries over.
 */
#include "lan/http_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using talvek::lan::RequestReader;
using State = RequestReader::State;

// A case that ends in NeedMore or Close leaves the five request fields empty, as they are not
// compared then.
struct ReadCase {
    std::string name;
    std::vector<std::string> reads;  // what each socket read returns
    bool peer_closes;                // the peer closes (or times out) after the last read
    State expected;
    std::string method;
    std::string path;
    std::string query;
    std::string bearer;
    std::string body;
};

class RequestReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RequestReading, TurnsReadsIntoOneRequestOrACloseWithoutAnswer) {
    const ReadCase& c = GetParam();
    RequestReader reader;
    State state = State::NeedMore;
    // Only the state after the last read is kept, so a case says nothing of the states in between.
    for (const auto& read : c.reads) state = reader.feed(read);
    // finish() has the last word: with 2 of 5 body bytes received, feed leaves NeedMore and finish
    // turns it into Ready with the body "ab".
    if (c.peer_closes) state = reader.finish();
    // A wrong state ends the test here, before the request of a reader that is not ready is looked
    // at.
    ASSERT_EQ(state, c.expected);
    if (state != State::Ready) return;
    const auto& request = reader.request();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.query, c.query);
    EXPECT_EQ(request.bearer, c.bearer);
    EXPECT_EQ(request.body, c.body);
}

// One such line is 60017 bytes. Behind the 16 bytes of the request line, one copy and the closing
// blank line are still accepted (60035 bytes), while two copies without an end (120050 bytes)
// close the connection, so the limit lies between.
const std::string k_long_header = "X-Remplissage: " + std::string(60000, 'a') + "\r\n";

// Lengths are read leniently: +3 keeps "012" of "0123", and a length that is no number or
// overflows counts as no body. In the path %2D becomes a dash and + a space, while the broken
// escapes %zz and %4 stay as written; the query is not decoded at all. %FF and %C3 are not valid
// UTF-8 there, so each becomes the three bytes EF BF BD. That expected text is split before its b,
// which would otherwise be read as a further hex digit of the last byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestReading,
    ::testing::Values(
        ReadCase{"HeaderEndSplitAcrossReads",
                 {"GET /api/wifi/info HTTP/1.1\r\nHost: x\r", "\n\r", "\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/api/wifi/info",
                 "",
                 "",
                 ""},
        ReadCase{"BodyArrivesInLaterReads",
                 {"POST /api/wifi/login HTTP/1.1\r\nContent-Length: 9\r\n\r\n{\"a\":", "\"b\"", "}"},
                 false,
                 State::Ready,
                 "POST",
                 "/api/wifi/login",
                 "",
                 "",
                 "{\"a\":\"b\"}"},
        ReadCase{"WaitsForTheRestOfTheBody",
                 {"POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab"},
                 false,
                 State::NeedMore,
                 "",
                 "",
                 "",
                 "",
                 ""},
        ReadCase{"ShortBodyIsServedAsReceivedWhenThePeerStops",
                 {"POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab"},
                 true,
                 State::Ready,
                 "POST",
                 "/x",
                 "",
                 "",
                 "ab"},
        ReadCase{"LongerBodyIsCutToTheDeclaredLength",
                 {"POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789abcdefghij"},
                 false,
                 State::Ready,
                 "POST",
                 "/x",
                 "",
                 "",
                 "0123456789"},
        ReadCase{"LengthThatIsNotANumberMeansNoBody",
                 {"POST /x HTTP/1.1\r\nContent-Length: abc\r\n\r\n0123456789"},
                 false,
                 State::Ready,
                 "POST",
                 "/x",
                 "",
                 "",
                 ""},
        ReadCase{"LengthWithAPlusSign",
                 {"POST /x HTTP/1.1\r\ncontent-length: +3\r\n\r\n0123"},
                 false,
                 State::Ready,
                 "POST",
                 "/x",
                 "",
                 "",
                 "012"},
        ReadCase{"LengthThatOverflowsMeansNoBody",
                 {"POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n0123"},
                 false,
                 State::Ready,
                 "POST",
                 "/x",
                 "",
                 "",
                 ""},
        ReadCase{"LastUsableLengthWins",
                 {"POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n0123"},
                 false,
                 State::Ready,
                 "POST",
                 "/x",
                 "",
                 "",
                 "01"},
        ReadCase{"BearerToken",
                 {"GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer  abc123 \r\n\r\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/api/wifi/snapshot",
                 "",
                 "abc123",
                 ""},
        ReadCase{"LowerCaseBearerAndHeaderName",
                 {"GET /s HTTP/1.1\r\nAUTHORIZATION: bearer abc\r\n\r\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/s",
                 "",
                 "abc",
                 ""},
        ReadCase{"CapitalBearerIsNoToken",
                 {"GET /s HTTP/1.1\r\nAuthorization: BEARER abc\r\n\r\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/s",
                 "",
                 "",
                 ""},
        ReadCase{"BearerWithoutValueIsNoToken",
                 {"GET /s HTTP/1.1\r\nAuthorization: Bearer   \r\n\r\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/s",
                 "",
                 "",
                 ""},
        ReadCase{"PathIsDecodedAndQueryKeptRaw",
                 {"GET /rejoindre%2Dequipe/a+b%zz%4?invite=12+3%20 HTTP/1.1\r\n\r\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/rejoindre-equipe/a b%zz%4",
                 "invite=12+3%20",
                 "",
                 ""},
        ReadCase{"InvalidUtf8InThePathIsReplaced",
                 {"GET /a%FF%C3b HTTP/1.1\r\n\r\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/a\xEF\xBF\xBD\xEF\xBF\xBD"
                 "b",
                 "",
                 "",
                 ""},
        ReadCase{"HeadRequest", {"HEAD / HTTP/1.1\r\n\r\n"}, false, State::Ready, "HEAD", "/", "", "", ""},
        ReadCase{"LinesWithoutColonAreIgnored",
                 {"GET / HTTP/1.1\r\nnonsense\r\n\r\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/",
                 "",
                 "",
                 ""},
        ReadCase{"LongHeaderBlockThatEnds",
                 {"GET / HTTP/1.1\r\n" + k_long_header, "\r\n"},
                 false,
                 State::Ready,
                 "GET",
                 "/",
                 "",
                 "",
                 ""},
        ReadCase{"HeaderBlockThatNeverEnds",
                 {"GET / HTTP/1.1\r\n" + k_long_header, k_long_header},
                 false,
                 State::Close,
                 "",
                 "",
                 "",
                 "",
                 ""},
        ReadCase{"PeerLeavesBeforeTheHeaderBlockEnds", {"GET / HTTP/1.1\r\n"}, true, State::Close, "", "", "", "", ""},
        ReadCase{"RequestLineWithoutTarget", {"GET\r\n\r\n"}, false, State::Close, "", "", "", "", ""},
        ReadCase{"BareLineFeedsNeverEndTheBlock", {"GET / HTTP/1.1\n\n"}, false, State::NeedMore, "", "", "", "", ""}),
    [](const auto& info) { return info.param.name; });

TEST(RequestLength, IsLimitedToFourMebibytes) {
    RequestReader reader;
    // No body follows, yet the length is already set, since it is taken from the header block. The
    // declared 10000000 is cut to 4 * 1024 * 1024 = 4194304 rather than refused.
    reader.feed("POST /x HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n");
    EXPECT_EQ(reader.request().content_length, 4194304u);
}

TEST(QueryParameter, TakesTheFirstExactlyNamedParameterDecoded) {
    using talvek::lan::query_parameter;
    EXPECT_EQ(query_parameter("identifiant=%20Awa+", "identifiant"), " Awa ");
    EXPECT_EQ(query_parameter("x=1&identifiant=a&identifiant=b", "identifiant"), "a");
    // Neither another case nor a longer name counts as a match, and a missing parameter gives the
    // same empty text as one without a value, as in the next check.
    EXPECT_EQ(query_parameter("Identifiant=a&identifiantx=b", "identifiant"), "");
    EXPECT_EQ(query_parameter("identifiant", "identifiant"), "");
    // Only the first equals sign parts name from value.
    EXPECT_EQ(query_parameter("a=b=c", "a"), "b=c");
}

}  // namespace

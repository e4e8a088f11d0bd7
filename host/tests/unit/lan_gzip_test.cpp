/*
 * Checks how an answer's body is gzipped piece by piece and how a client's wish for gzip is read
 * from its header. The first two tests hand a response to GzipPieces and look at the encoding it
 * sets; the large body is inflated again with plain zlib and compared with what went in. One
 * GzipPieces object keeps its work between calls, which is why the same shared piece is passed in
 * twice.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "lan/gzip_body.hpp"
#include "lan/http_request.hpp"

namespace {

using talvek::lan::GzipPieces;
using talvek::lan::Response;

std::string gunzip(const std::string& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept only the gzip wrapper, so a raw or zlib
    // stream would fail in inflate.
    EXPECT_EQ(inflateInit2(&stream, 16 + MAX_WBITS), Z_OK);
    std::string out;
    std::string buffer(1 << 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));  // NOLINT
    stream.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    // A cut stream makes inflate report Z_BUF_ERROR once it can go no further, so the loop ends
    // there and the status check below fails instead of hanging.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());  // NOLINT
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    EXPECT_EQ(status, Z_STREAM_END);  // the checksum and length of the trailer hold
    EXPECT_EQ(stream.avail_in, 0U);
    inflateEnd(&stream);
    return out;
}

Response pieces(const std::vector<talvek::lan::SharedText>& body) {
    Response response;
    response.content_type = "application/json; charset=utf-8";
    response.body = body;
    return response;
}

TEST(LanGzip, APieceCompressedOnceServesEveryAnswerAndTheBodyComesBackWhole) {
    GzipPieces gzip;
    std::string big;
    for (int i = 0; i < 2000; ++i) big += R"({"id":"r)" + std::to_string(i) + R"(","village":"Kintélé"},)";
    const auto shared_big = std::make_shared<const std::string>(big);
    const auto first = gzip.compress(pieces(
        {std::make_shared<const std::string>(R"({"tables":[)"), shared_big, std::make_shared<const std::string>("")}));
    EXPECT_EQ(first.content_encoding, "gzip");
    EXPECT_LT(first.body_size(), big.size() / 5);
    EXPECT_EQ(gunzip(first.body_text()), R"({"tables":[)" + big);
    const auto second = gzip.compress(pieces({std::make_shared<const std::string>("{"), shared_big}));
    // The text ahead of the big piece differs between the two answers, so its compressed run
    // cannot depend on what came before it.
    EXPECT_EQ(second.body[2], first.body[2]);  // the same compressed run, not compressed again
    EXPECT_EQ(gunzip(second.body_text()), "{" + big);
}

TEST(LanGzip, ASmallAnswerIsSentAsItIs) {
    GzipPieces gzip;
    const auto small = gzip.compress(pieces({std::make_shared<const std::string>(R"({"ok":true})")}));
    EXPECT_TRUE(small.content_encoding.empty());
    EXPECT_EQ(small.body_text(), R"({"ok":true})");
}

TEST(LanGzip, AcceptEncodingIsReadAsBrowsersWriteIt) {
    struct Case {
        const char* value;
        bool gzip;
    };
    // The name matches whatever its case but only as a whole, so x-gzip is no match, and a weight
    // of zero in either spelling refuses gzip.
    for (const Case& c : std::vector<Case>{{"gzip, deflate, br, zstd", true},
                                           {"GZIP", true},
                                           {"br;q=1.0, gzip;q=0.8", true},
                                           {"gzip;q=0", false},
                                           {"gzip;q=0.000", false},
                                           {"deflate, br", false},
                                           {"x-gzip", false},
                                           {"", false}}) {
        EXPECT_EQ(talvek::lan::accepts_gzip(c.value), c.gzip) << c.value;
    }
}

}  // namespace

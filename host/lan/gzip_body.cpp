#include "lan/gzip_body.hpp"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace talvek::lan {
namespace {

// Deflate blocks of `text` alone, ended by a full flush: byte-aligned, no final block, no
// reference to anything before it, so such runs can follow each other in one stream.
std::string deflate_run(const std::string& text) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, text.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));  // NOLINT: zlib's API is not const
    stream.avail_in = static_cast<uInt>(text.size());
    std::size_t used = 0;
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);  // NOLINT
        stream.avail_out = static_cast<uInt>(out.size() - used);
        const int status = deflate(&stream, Z_FULL_FLUSH);
        used = out.size() - stream.avail_out;
        if (status != Z_OK && status != Z_BUF_ERROR) {
            deflateEnd(&stream);
            throw std::runtime_error("deflate");
        }
        if (stream.avail_in == 0 && stream.avail_out > 0) break;
        out.resize(out.size() * 2);
    }
    deflateEnd(&stream);
    // A large run is kept compressed for later answers: keep what deflate wrote, not the room
    // reserved for incompressible text (about twenty times as much for records).
    out.resize(used);
    out.shrink_to_fit();
    return out;
}

unsigned long crc_of(const std::string& text) {
    return crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));  // NOLINT
}

}  // namespace

GzipPieces::Compressed GzipPieces::compressed(const SharedText& piece) {
    if (piece->size() < k_cached_piece) {
        return Compressed{{}, std::make_shared<const std::string>(deflate_run(*piece)), crc_of(*piece)};
    }
    {
        const std::lock_guard lock(mutex_);
        const auto it = cache_.find(piece.get());
        if (it != cache_.end() && it->second.source.lock() == piece) return it->second;
    }
    // Compressed outside the lock: two answers may do it at once, which costs time, not truth.
    Compressed made{piece, std::make_shared<const std::string>(deflate_run(*piece)), crc_of(*piece)};
    const std::lock_guard lock(mutex_);
    for (auto it = cache_.begin(); it != cache_.end();) {
        it = it->second.source.expired() ? cache_.erase(it) : std::next(it);
    }
    cache_[piece.get()] = made;
    return made;
}

Response GzipPieces::compress(Response response) {
    const std::size_t size = response.body_size();
    if (size < k_min_body || !response.content_encoding.empty()) return response;
    std::vector<SharedText> body;
    body.reserve(response.body.size() + 2);
    // Header: magic, deflate, no flags, no time, no extra flags, unknown system.
    body.push_back(std::make_shared<const std::string>(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10)));
    unsigned long crc = crc32(0L, Z_NULL, 0);
    for (const SharedText& piece : response.body) {
        if (piece->empty()) continue;
        const Compressed run = compressed(piece);
        crc = crc32_combine(crc, run.crc, static_cast<z_off_t>(piece->size()));
        body.push_back(run.deflated);
    }
    // An empty final block, then the checksum and the length, little-endian.
    std::string tail("\x03\x00", 2);
    for (int i = 0; i < 4; ++i) tail.push_back(static_cast<char>((crc >> (8 * i)) & 0xff));
    for (int i = 0; i < 4; ++i) tail.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
    body.push_back(std::make_shared<const std::string>(std::move(tail)));
    response.body = std::move(body);
    response.content_encoding = "gzip";
    return response;
}

}  // namespace talvek::lan

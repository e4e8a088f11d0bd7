#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "lan/http_response.hpp"

namespace talvek::lan {

// Compresses answers for devices that accept gzip. A whole snapshot is sent to every device as
// the same large shared pieces (the snapshot cache's runs of records), so each large piece is
// compressed once, into deflate blocks that end on a byte boundary, and an answer is those runs
// between a gzip header and trailer (the checksum is combined from the pieces'). Thread-safe:
// used after the state's lock was released.
class GzipPieces {
public:
    // The answer with its body compressed; one too small to gain is left as it is.
    Response compress(Response response);

    // Bodies below this size are sent as they are.
    static constexpr std::size_t k_min_body = 1024;
    // Pieces from this size on are kept compressed for the next answer.
    static constexpr std::size_t k_cached_piece = 4096;

private:
    struct Compressed {
        std::weak_ptr<const std::string> source;
        SharedText deflated;
        unsigned long crc{0};
    };
    Compressed compressed(const SharedText& piece);

    std::mutex mutex_;
    std::unordered_map<const std::string*, Compressed> cache_;
};

}  // namespace talvek::lan

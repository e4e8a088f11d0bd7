/*
 * Turns base64 text into bytes by collecting six bits per character and emitting a byte whenever
 * eight are ready.
 */
#include "commands/base64.hpp"

#include <cstdint>

namespace talvek {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    std::string bytes;
    // Four characters give three bytes; the extra 2 covers an unpadded tail, as when 7 characters
    // make 5 bytes.
    bytes.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') break;
        const int value = sextet(c);
        if (value < 0) return make_error("base64", "Caractère base64 invalide");
        // Emitted bits stay above the pending ones until they shift out; the mask below hides
        // them. For "TW" (19, 22), 12 bits are held, 8 leave as "M" and 4 wait.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace talvek

/*
 * Stateless helpers that work on bytes. Malformed UTF-8 is not rejected: lower_text copies bytes
 * it does not recognise. Case and white space are tested against fixed ranges, so results do not
 * depend on the process locale.
 */
#include "lan/text.hpp"

#include <cstdint>

namespace talvek::lan {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Lower-case partner of a Latin-1 or Latin Extended-A code point; the code point itself otherwise.
std::uint32_t lower_latin(std::uint32_t cp) {
    // The two cases lie 0x20 apart here: É 0xC9 gives é 0xE9. 0xD7 is the multiplication sign,
    // which has no lower case.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
    // Here the capital is the even code point of each pair (Œ 0x152 gives œ 0x153); in the ranges
    // of the next line it is the odd one.
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) return (cp % 2 == 0) ? cp + 1 : cp;
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp % 2 == 1) ? cp + 1 : cp;
    if (cp == 0x178) return 0xFF;
    return cp;
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // Every letter handled here is one or two bytes long in UTF-8.
        if (b0 >= 0xC3 && b0 <= 0xC5 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // É is C3 89: 3 << 6 is 0xC0, plus 9 is 0xC9. Its partner 0xE9 goes out as C3 A9, so
            // the length does not change.
            const std::uint32_t cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            const std::uint32_t lower = lower_latin(cp);
            out.push_back(static_cast<char>(0xC0 | (lower >> 6)));
            out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
            ++i;
        } else if (b0 >= 'A' && b0 <= 'Z') {
            out.push_back(static_cast<char>(b0 - 'A' + 'a'));
        } else {
            out.push_back(static_cast<char>(b0));
        }
    }
    return out;
}

std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    std::size_t seen = 0;
    while (i < text.size()) {
        // Only a byte that starts a character is counted or ends the loop, so a cut does not split
        // one: "éa" with count 1 keeps two bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) break;
            ++seen;
        }
        ++i;
    }
    return std::string(text.substr(0, i));
}

bool equal_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A bit once set stays set, so later equal bytes cannot hide a mismatch.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace talvek::lan

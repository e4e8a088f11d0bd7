/*
 * Reduces a name to characters fit for one path component, in two passes: first each disallowed
 * character becomes an underscore, then the ends are trimmed and the result is checked. Decoding
 * goes only as far as finding where each UTF-8 sequence ends, so that one accented letter costs
 * one underscore.
 */
#include "commands/name_cleaning.hpp"

#include <cstddef>

namespace talvek {
namespace {

bool is_kept(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-' || c == '.';
}

// Length of the UTF-8 sequence starting at `i`, or 1 for a byte that starts none.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // 0xC0, 0xC1 and anything above 0xF4 never start valid UTF-8, so they count as single bytes.
    // "é" is C3 A9: length 2, hence one "_".
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    // A sequence cut off by the end of the text counts as one byte, which also keeps the loop
    // below within bounds.
    if (i + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 1;
    }
    return length;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string clean_name(std::string_view text, std::string_view default_name) {
    std::string replaced;
    replaced.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            replaced.push_back(is_kept(c) ? static_cast<char>(c) : '_');
            ++i;
        } else {
            replaced.push_back('_');
            i += sequence_length(text, i);
        }
    }

    std::string_view name = replaced;
    while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);

    // Tested after trimming, so "..a" has already become "a" and is kept, while "a..b" falls back.
    // The default name is returned as given, without cleaning.
    if (name.empty() || name.find("..") != std::string_view::npos) return std::string(default_name);
    return std::string(name);
}

}  // namespace talvek

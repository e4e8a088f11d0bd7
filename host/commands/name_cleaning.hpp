#pragma once

#include <string>
#include <string_view>

namespace talvek {

// Turns a name chosen by the interface into one safe as a single path component: only ASCII
// letters, digits, space, "_", "-" and "." survive; every other character (each code point of
// UTF-8 text, each stray byte) becomes "_". Surrounding spaces and dots are removed, and an
// empty result or one containing ".." falls back to `default_name`.
std::string clean_name(std::string_view text, std::string_view default_name);

}  // namespace talvek

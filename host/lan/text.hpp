#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvek::lan {

// Without the surrounding ASCII white space.
std::string_view trim(std::string_view text);

std::string ascii_lower(std::string_view text);

// Lower case for identifiers typed by people: ASCII and the accented Latin letters of
// Latin-1 and Latin Extended-A (É → é, Œ → œ); other characters stay as they are.
std::string lower_text(std::string_view text);

// The first `count` characters (code points) of UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count);

// Equality of two secrets that looks at every byte whatever the first difference.
bool equal_secret(std::string_view a, std::string_view b);

}  // namespace talvek::lan

#pragma once

#include <string>
#include <string_view>

#include "result.hpp"

namespace talvek {

// Decodes standard-alphabet base64 strictly: decoding stops at the first "=", any other
// character outside the alphabet (spaces and line breaks included) is refused with
// "Caractère base64 invalide", and bits left over after the last whole byte are dropped.
Result<std::string> decode_base64(std::string_view text);

}  // namespace talvek

#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace talvek::lan {

using Json = nlohmann::json;

// Per store name, the field names a record may carry (the module's fields and the envelope),
// as the main device publishes them.
using ModuleFields = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

inline constexpr std::size_t k_max_text_characters = 10000;

// The names of a snapshot's `champs_modules`: an object whose every member is an array of texts.
// Anything else gives nothing, so that a malformed member never replaces good names.
std::optional<ModuleFields> read_module_fields(const Json& member);

// Why a record sent by a collaborator is refused, as the French sentence to answer, or nothing
// when it is one flat object of plain values (texts of at most 10 000 characters, finite
// numbers, booleans, null) whose names are all in `names`. Without names only the values are
// checked.
std::optional<std::string> record_shape_refusal(const Json& record, const std::set<std::string, std::less<>>* names);

}  // namespace talvek::lan

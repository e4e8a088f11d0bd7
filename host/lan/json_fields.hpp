#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talvek::lan {

using Json = nlohmann::json;

// The text at `key`, or empty text when it is absent or not a text.
inline std::string text_field(const Json& object, std::string_view key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// True only for the JSON value true.
inline bool is_true_field(const Json& object, std::string_view key) {
    if (!object.is_object()) return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

inline std::optional<std::uint64_t> non_negative_integer(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
    return std::nullopt;
}

// The non-negative integer at `key`, if there is one.
inline std::optional<std::uint64_t> integer_field(const Json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : non_negative_integer(*it);
}

// The member at `key` when it has JSON type `type`; nullptr otherwise.
inline const Json* field_of_type(const Json& object, std::string_view key, Json::value_t type) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->type() == type ? &*it : nullptr;
}

}  // namespace talvek::lan

/*
 * Checks what a collaborator's record may contain. read_module_fields turns the published lists
 * into sets of allowed names, and record_shape_refusal tests each member of a record against the
 * set of its table, stopping at the first fault with the sentence to show.
 */
#include "lan/record_shape.hpp"

#include <cmath>

namespace talvek::lan {
namespace {

bool is_plain(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::string:
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return true;
        case Json::value_t::number_float:
            // JSON has no way to write an infinity or a NaN, so such a number could not be stored
            // as it is.
            return std::isfinite(value.get<double>());
        default:
            return false;
    }
}

// Characters as people count them: UTF-8 code points, not bytes.
bool longer_than(const std::string& text, std::size_t characters) {
    // A code point takes at least one byte, so a text with no more bytes than the limit needs no
    // counting.
    if (text.size() <= characters) return false;
    std::size_t seen = 0;
    for (const char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are skipped: "é" is two bytes, C3
        // A9, and counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++seen > characters) return true;
    }
    return false;
}

}  // namespace

std::optional<ModuleFields> read_module_fields(const Json& member) {
    if (!member.is_object()) return std::nullopt;
    ModuleFields fields;
    for (const auto& [table, names] : member.items()) {
        if (!names.is_array()) return std::nullopt;
        // The entry is created even for an empty list, and an empty set refuses every field name,
        // unlike a null pointer, which turns the name check off.
        auto& allowed = fields[table];
        for (const Json& name : names) {
            if (!name.is_string()) return std::nullopt;
            allowed.insert(name.get<std::string>());
        }
    }
    return fields;
}

std::optional<std::string> record_shape_refusal(const Json& record, const std::set<std::string, std::less<>>* names) {
    auto refusal = [](const std::string& key, const char* reason) {
        return "Fiche refusée : le champ « " + key + " » " + reason;
    };
    for (const auto& [key, value] : record.items()) {
        if (names != nullptr && !names->contains(key)) return refusal(key, "n'existe pas dans ce module.");
        if (!is_plain(value)) return refusal(key, "doit contenir un texte, un nombre, oui/non ou rien.");
        if (value.is_string() && longer_than(value.get_ref<const std::string&>(), k_max_text_characters)) {
            // The limit is written out in this sentence, so it must change together with
            // k_max_text_characters.
            return refusal(key, "dépasse 10 000 caractères.");
        }
    }
    return std::nullopt;
}

}  // namespace talvek::lan

/*
 * Runs clean_name over a table of raw names and checks the file name that comes out, or the given
 * default when nothing usable remains. Each row becomes a test named after its label, and a
 * separate test shows that the default comes from the caller.
 */
#include "commands/name_cleaning.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* label;
    std::string input;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class CleanName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanName, KeepsOnlySafeCharactersAndFallsBackToTheDefault) {
    EXPECT_EQ(talvek::clean_name(GetParam().input, "document-talvek.pdf"), GetParam().expected);
}

// A valid multi-byte character becomes one underscore, while invalid bytes become one each: the
// two bytes of "é" give "_", but FF FE gives "__". Two dots in a row bring the default even inside
// a name, yet "a.é.b" passes because the underscore keeps its dots apart. The labels become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, CleanName,
    ::testing::Values(NameCase{"plain", "rapport-2026_v1.pdf", "rapport-2026_v1.pdf"},
                      NameCase{"parent_traversal_contains_dots", "../../rapport.pdf", "document-talvek.pdf"},
                      NameCase{"accents_one_underscore_per_letter", "Décaissements été.csv", "D_caissements _t_.csv"},
                      NameCase{"surrounding_spaces_and_dots", "  .rapport.  ", "rapport"},
                      NameCase{"empty", "", "document-talvek.pdf"},
                      NameCase{"only_dots", "....", "document-talvek.pdf"},
                      NameCase{"slashes_and_backslashes", "a/b\\c:d", "a_b_c_d"},
                      NameCase{"absolute_path", "/etc/passwd", "_etc_passwd"},
                      NameCase{"non_latin_four_byte", "rapport\xF0\x9F\x93\x84.pdf", "rapport_.pdf"},
                      NameCase{"invalid_utf8_bytes",
                               "a\xFF\xFE"
                               "b",
                               "a__b"},
                      NameCase{"control_characters", "a\tb\nc", "a_b_c"},
                      NameCase{"inner_double_dot_after_cleaning", "a.é.b", "a._.b"},
                      NameCase{"double_dot_inside", "rapport..pdf", "document-talvek.pdf"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(CleanNameFolder, EmptyFolderUsesItsOwnDefault) {
    EXPECT_EQ(talvek::clean_name("", "TALVEK"), "TALVEK");
}

}  // namespace

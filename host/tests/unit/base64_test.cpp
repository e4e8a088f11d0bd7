/*
 * Runs the base64 decoder over a table of inputs, each with the bytes it must give or the fact
 * that it must be refused. One parameterised test reads a row, decodes it and compares either the
 * bytes or the single error text, and the row's label becomes the test's name.
 */
#include "commands/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
    // Used as the test name, so it must be unique in the table and made of letters, digits and
    // underscores.
    const char* label;
    std::string input;
    bool ok;
    std::string expected;
};

// GoogleTest finds this by argument lookup and prints the label instead of the raw bytes of the
// row.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.label;
}

class DecodeBase64 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBase64, DecodesStrictlyAndStopsAtPadding) {
    const auto& c = GetParam();
    const auto result = talvek::decode_base64(c.input);
    // Stops the test on a mismatch, since value() and error() below each fit one outcome only. In
    // the rows, "QUJ" carries 18 bits, which give the two bytes "AB" and two dropped bits, while
    // "Q" carries six and gives none.
    ASSERT_EQ(result.ok(), c.ok);
    if (c.ok) {
        EXPECT_EQ(result.value(), c.expected);
    } else {
        EXPECT_EQ(result.error().message, "Caractère base64 invalide");
    }
}

// RFC 4648 section 10 vectors, then the strict rules of the save command.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DecodeBase64,
    ::testing::Values(DecodeCase{"empty", "", true, ""}, DecodeCase{"rfc_f", "Zg==", true, "f"},
                      DecodeCase{"rfc_fo", "Zm8=", true, "fo"}, DecodeCase{"rfc_foo", "Zm9v", true, "foo"},
                      DecodeCase{"rfc_foobar", "Zm9vYmFy", true, "foobar"}, DecodeCase{"abc", "QUJD", true, "ABC"},
                      DecodeCase{"trailing_line_feed", "QUJD\n", false, ""},
                      DecodeCase{"inner_space", "QU JD", false, ""},
                      DecodeCase{"url_alphabet_refused", "-_8=", false, ""},
                      DecodeCase{"stops_at_first_padding", "QQ==QUJD", true, "A"},
                      DecodeCase{"garbage_after_padding_ignored", "QUJD=\n!!", true, "ABC"},
                      DecodeCase{"leftover_bits_dropped", "QUJ", true, "AB"},
                      DecodeCase{"single_char_no_byte", "Q", true, ""},
                      DecodeCase{"binary_bytes", "AP8A/w==", true, std::string("\x00\xff\x00\xff", 4)},
                      DecodeCase{"plus_and_slash", "+/+/", true, "\xfb\xff\xbf"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.label); });

}  // namespace

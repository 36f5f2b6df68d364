#include "escape_encoders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "escape_options.h"
#include "support/test_text.h"

namespace morvane {
namespace {

// One input and the output that each of the three encoders must give for it.
struct EncoderCase {
  const char* name;
  std::u16string input;
  std::u16string u_escapes;
  std::u16string decimal;
  std::u16string hex;

  friend void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }
};

class EncoderTest : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderTest, EachEncoderGivesOneEscapePerCodeUnit) {
  const EncoderCase& c = GetParam();
  EXPECT_EQ(encode_u_escapes(c.input), c.u_escapes) << test::dump(encode_u_escapes(c.input));
  EXPECT_EQ(encode_decimal_references(c.input), c.decimal);
  EXPECT_EQ(encode_hex_references(c.input), c.hex);
}

// No encoder joins surrogates, so an astral character gives two escapes, one per half. The decimal
// form has no padding: 99, 999, 9999 and 10000 step it from two to five digits.
INSTANTIATE_TEST_SUITE_P(
    Table, EncoderTest,
    testing::Values(
        EncoderCase{"empty", u"", u"", u"", u""},
        EncoderCase{"cjk_and_letter", u"\u4e2dA", u"\\u4e2d\\u0041", u"&#20013;&#65;",
                    u"&#x4e2d;&#x0041;"},
        EncoderCase{"tab_pads_to_four_digits", u"\t", u"\\u0009", u"&#9;", u"&#x0009;"},
        EncoderCase{"space_and_digit", u" 7", u"\\u0020\\u0037", u"&#32;&#55;",
                    u"&#x0020;&#x0037;"},
        EncoderCase{"crlf_is_two_units", u"\r\n", u"\\u000d\\u000a", u"&#13;&#10;",
                    u"&#x000d;&#x000a;"},
        EncoderCase{"nul_is_value_zero", std::u16string(1, u'\0'), u"\\u0000", u"&#0;",
                    u"&#x0000;"},
        EncoderCase{"largest_unit_lower_case", u"\uffff", u"\\uffff", u"&#65535;", u"&#xffff;"},
        EncoderCase{"decimal_widths", u"\u0063\u03e7\u270f\u2710", u"\\u0063\\u03e7\\u270f\\u2710",
                    u"&#99;&#999;&#9999;&#10000;", u"&#x0063;&#x03e7;&#x270f;&#x2710;"},
        EncoderCase{"astral_gives_two_escapes", u"\U0001F600", u"\\ud83d\\ude00",
                    u"&#55357;&#56832;", u"&#xd83d;&#xde00;"},
        EncoderCase{"lone_surrogate_encoded_as_is", std::u16string(1, char16_t{0xDC00}), u"\\udc00",
                    u"&#56320;", u"&#xdc00;"}),
    test::row_name);

// Every unit against formatting, each width boundary and the last unit
// included: the whole-text forms, the pieces' bytes and upper case.
TEST(EncoderTest, EveryUnitGivesItsNumberInEveryForm) {
  // Unit n holds the value n, from 0 to 0xFFFF.
  std::u16string all(65536, u'\0');
  for (std::size_t unit = 0; unit < all.size(); ++unit) all[unit] = static_cast<char16_t>(unit);
  std::string expected_u, expected_decimal, expected_hex, expected_upper_u, expected_upper_hex;
  char buffer[32];
  // unsigned matches the %u, %x and %X conversions; the widest piece, &#x%04X;, fits the 32-byte
  // buffer.
  for (unsigned unit = 0; unit < all.size(); ++unit) {
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    expected_u += buffer;
    std::snprintf(buffer, sizeof buffer, "&#%u;", unit);
    expected_decimal += buffer;
    std::snprintf(buffer, sizeof buffer, "&#x%04x;", unit);
    expected_hex += buffer;
    std::snprintf(buffer, sizeof buffer, "\\u%04X", unit);
    expected_upper_u += buffer;
    std::snprintf(buffer, sizeof buffer, "&#x%04X;", unit);
    expected_upper_hex += buffer;
  }
  // The converter gets the whole text as one final piece. ascii_output is copied into a
  // std::string so the result outlives the converter the lambda owns.
  const auto bytes = [&](std::unique_ptr<PieceConverter> converter) {
    EXPECT_TRUE(converter->convert(all, true));
    return std::string(converter->ascii_output());
  };
  EXPECT_TRUE(bytes(make_u_escape_converter()) == expected_u);
  EXPECT_TRUE(bytes(make_decimal_reference_converter()) == expected_decimal);
  EXPECT_TRUE(bytes(make_hex_reference_converter()) == expected_hex);
  // Each ASCII byte becomes one UTF-16 unit of the same value.
  const auto widened = [](const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  };
  EXPECT_TRUE(encode_u_escapes(all) == widened(expected_u));
  EXPECT_TRUE(encode_decimal_references(all) == widened(expected_decimal));
  EXPECT_TRUE(encode_hex_references(all) == widened(expected_hex));
  // Only upper is set; the other options keep their defaults.
  const EscapeOptions upper{.upper = true};
  EXPECT_TRUE(encode_escapes(all, EscapeNotation::kUEscape, upper) == widened(expected_upper_u));
  EXPECT_TRUE(encode_escapes(all, EscapeNotation::kHexReference, upper) ==
              widened(expected_upper_hex));
  EXPECT_TRUE(bytes(make_escape_converter(EscapeNotation::kHexReference, upper)) ==
              expected_upper_hex);
}

}  // namespace
}  // namespace morvane

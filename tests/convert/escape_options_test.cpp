#include "escape_options.h"

#include <gtest/gtest.h>

#include "escape_encoders.h"
#include "support/test_text.h"

namespace morvane {
namespace {

// ASCII with "=", "#" and a newline, CJK, an emoji pair, a lone high
// surrogate before "x", and a pair in the wrong order.
const std::u16string kText = u"A=#\n\u4e2d\U0001F600\xD800x\xDE00\xD83D";

// One combination of options and the output expected for it in each notation.
struct OptionsCase {
  const char* name;
  EscapeOptions options;
  std::u16string u_escapes;
  std::u16string decimal;
  std::u16string hex;

  friend void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }
};

class EscapeOptionsTest : public testing::TestWithParam<OptionsCase> {};

// The same options go to all three notations, and each result is dumped on failure.
TEST_P(EscapeOptionsTest, EachNotationFollowsTheOptions) {
  const OptionsCase& c = GetParam();
  EXPECT_EQ(encode_escapes(kText, EscapeNotation::kUEscape, c.options), c.u_escapes)
      << test::dump(encode_escapes(kText, EscapeNotation::kUEscape, c.options));
  EXPECT_EQ(encode_escapes(kText, EscapeNotation::kDecimalReference, c.options), c.decimal)
      << test::dump(encode_escapes(kText, EscapeNotation::kDecimalReference, c.options));
  EXPECT_EQ(encode_escapes(kText, EscapeNotation::kHexReference, c.options), c.hex)
      << test::dump(encode_escapes(kText, EscapeNotation::kHexReference, c.options));
}

INSTANTIATE_TEST_SUITE_P(
    Table, EscapeOptionsTest,
    testing::Values(
        OptionsCase{
            "none",
            {},
            u"\\u0041\\u003d\\u0023\\u000a\\u4e2d\\ud83d\\ude00\\ud800\\u0078\\ude00\\ud83d",
            u"&#65;&#61;&#35;&#10;&#20013;&#55357;&#56832;&#55296;&#120;&#56832;&#55357;",
            u"&#x0041;&#x003d;&#x0023;&#x000a;&#x4e2d;&#xd83d;&#xde00;&#xd800;&#x0078;"
            u"&#xde00;&#xd83d;"},
        OptionsCase{"only_non_ascii",
                    {.only_non_ascii = true},
                    u"A=#\n\\u4e2d\\ud83d\\ude00\\ud800x\\ude00\\ud83d",
                    u"A=#\n&#20013;&#55357;&#56832;&#55296;x&#56832;&#55357;",
                    u"A=#\n&#x4e2d;&#xd83d;&#xde00;&#xd800;x&#xde00;&#xd83d;"},
        OptionsCase{"code_points",
                    {.code_points = true},
                    u"\\u0041\\u003d\\u0023\\u000a\\u4e2d\\u{1f600}\\ud800\\u0078\\ude00\\ud83d",
                    u"&#65;&#61;&#35;&#10;&#20013;&#128512;&#55296;&#120;&#56832;&#55357;",
                    u"&#x0041;&#x003d;&#x0023;&#x000a;&#x4e2d;&#x1f600;&#xd800;&#x0078;&#xde00;"
                    u"&#xd83d;"},
        OptionsCase{
            "upper",
            {.upper = true},
            u"\\u0041\\u003D\\u0023\\u000A\\u4E2D\\uD83D\\uDE00\\uD800\\u0078\\uDE00\\uD83D",
            u"&#65;&#61;&#35;&#10;&#20013;&#55357;&#56832;&#55296;&#120;&#56832;&#55357;",
            u"&#x0041;&#x003D;&#x0023;&#x000A;&#x4E2D;&#xD83D;&#xDE00;&#xD800;&#x0078;"
            u"&#xDE00;&#xD83D;"},
        OptionsCase{"only_non_ascii_code_points",
                    {.only_non_ascii = true, .code_points = true},
                    u"A=#\n\\u4e2d\\u{1f600}\\ud800x\\ude00\\ud83d",
                    u"A=#\n&#20013;&#128512;&#55296;x&#56832;&#55357;",
                    u"A=#\n&#x4e2d;&#x1f600;&#xd800;x&#xde00;&#xd83d;"},
        OptionsCase{"only_non_ascii_upper",
                    {.only_non_ascii = true, .upper = true},
                    u"A=#\n\\u4E2D\\uD83D\\uDE00\\uD800x\\uDE00\\uD83D",
                    u"A=#\n&#20013;&#55357;&#56832;&#55296;x&#56832;&#55357;",
                    u"A=#\n&#x4E2D;&#xD83D;&#xDE00;&#xD800;x&#xDE00;&#xD83D;"},
        OptionsCase{"code_points_upper",
                    {.code_points = true, .upper = true},
                    u"\\u0041\\u003D\\u0023\\u000A\\u4E2D\\u{1F600}\\uD800\\u0078\\uDE00\\uD83D",
                    u"&#65;&#61;&#35;&#10;&#20013;&#128512;&#55296;&#120;&#56832;&#55357;",
                    u"&#x0041;&#x003D;&#x0023;&#x000A;&#x4E2D;&#x1F600;&#xD800;&#x0078;&#xDE00;"
                    u"&#xD83D;"},
        OptionsCase{"all_three",
                    {.only_non_ascii = true, .code_points = true, .upper = true},
                    u"A=#\n\\u4E2D\\u{1F600}\\uD800x\\uDE00\\uD83D",
                    u"A=#\n&#20013;&#128512;&#55296;x&#56832;&#55357;",
                    u"A=#\n&#x4E2D;&#x1F600;&#xD800;x&#xDE00;&#xD83D;"}),
    test::row_name);

// Without options the three are the window's procedures, unit for unit.
TEST(EscapeOptionsTest, NoOptionsIsTheWindowsEncoders) {
  // The second text is built with an explicit length of 4 so its NUL unit is kept. The third holds
  // the first and last code points above 0xFFFF, each as a pair.
  for (const std::u16string& text : {kText, std::u16string(u"\uffff\u0000\u0009~", 4),
                                     std::u16string(u"\U0010FFFF\U00010000")}) {
    SCOPED_TRACE(test::dump(text));
    EXPECT_EQ(encode_escapes(text, EscapeNotation::kUEscape, {}), encode_u_escapes(text));
    EXPECT_EQ(encode_escapes(text, EscapeNotation::kDecimalReference, {}),
              encode_decimal_references(text));
    EXPECT_EQ(encode_escapes(text, EscapeNotation::kHexReference, {}), encode_hex_references(text));
  }
}

// The ends of the code point range: minimal hexadecimal digits.
TEST(EscapeOptionsTest, CodePointsAtTheEndsOfTheRange) {
  // U+10000 and U+10FFFF need five and six hex digits, with no padding: 65536 and 1114111 in
  // decimal.
  const std::u16string text = u"\U00010000\U0010FFFF";
  const EscapeOptions options{.code_points = true};
  EXPECT_EQ(encode_escapes(text, EscapeNotation::kUEscape, options), u"\\u{10000}\\u{10ffff}");
  EXPECT_EQ(encode_escapes(text, EscapeNotation::kDecimalReference, options),
            u"&#65536;&#1114111;");
  EXPECT_EQ(encode_escapes(text, EscapeNotation::kHexReference, options), u"&#x10000;&#x10ffff;");
}

}  // namespace
}  // namespace morvane

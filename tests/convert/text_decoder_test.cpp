/*
 * Checks decode_text and its byte converter against one shared table of cases. decode_text turns
 * backslash escapes and ampersand references in UTF-16 text into the characters they name. Each
 * DecodeCase row goes through both parameterized tests: the UTF-16 call must give the expected
 * output exactly. The byte converter, fed the UTF-8 of the input, must give the UTF-8 of that
 * output. Rows are grouped into escapes, references, and one-pass cases where a decoded character
 * must not start a new escape, and a last test checks the shape of the named reference table.
 */
#include "text_decoder.h"

#include <gtest/gtest.h>

#include <memory>

#include "named_references.h"
#include "support/test_text.h"
#include "text_codec.h"

namespace morvane {
namespace {

// One row: name labels the generated test, input is the encoded text and output the expected
// decoded text.
struct DecodeCase {
  const char* name;
  std::u16string input;
  std::u16string output;

  // Only the row name is printed, so a parameter in a failure message is not shown as raw UTF-16
  // units.
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class TextDecoderTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(TextDecoderTest, DecodesInOnePass) {
  const DecodeCase& c = GetParam();
  // decode_text is called a second time only to build the readable dump for the failure message.
  EXPECT_EQ(decode_text(c.input), c.output) << test::dump(decode_text(c.input));
}

// The byte form gives the UTF-8 of the same result: a lone surrogate as
// U+FFFD, counted.
TEST_P(TextDecoderTest, BytesGiveTheUtf8OfTheResult) {
  const DecodeCase& c = GetParam();
  const Utf8Output input = convert_utf16_to_utf8_with_replacement(c.input);
  // Input rows hold no lone surrogates, so their UTF-8 form is exact; any replacement here means
  // the row cannot be fed as bytes.
  ASSERT_EQ(input.replacements, 0u);
  // Output rows may hold lone surrogates: high_then_text_is_lone gives 0xD83D then x, which
  // becomes U+FFFD followed by x with a count of 1 that the converter must match.
  const Utf8Output expected = convert_utf16_to_utf8_with_replacement(c.output);
  const std::unique_ptr<ByteConverter> converter = make_text_decoder_byte_converter();
  // The whole input goes in one call with the flag set to true.
  ASSERT_TRUE(converter->convert(input.text, true));
  EXPECT_EQ(converter->output(), expected.text);
  EXPECT_EQ(converter->replacements(), expected.replacements);
}

// A backslash-u escape takes exactly four hex digits: a fifth digit is plain text and fewer leave
// the text as written. A high and a low escape side by side join into one code point, while
// unpaired ones stay as single units. Braces take one to six digits up to 10FFFF but no surrogate,
// and capital U takes eight. Two backslashes before u0041 give one backslash and A, so the first
// backslash is kept as text.
INSTANTIATE_TEST_SUITE_P(
    UEscapes, TextDecoderTest,
    testing::Values(DecodeCase{"four_digits", u"\\u4e2d\\u0041\\uFFFF", u"\u4e2dA\uffff"},
                    DecodeCase{"fifth_digit_is_text", u"\\u12345", u"\u12345"},
                    DecodeCase{"three_digits_stay", u"\\u123 \\u12", u"\\u123 \\u12"},
                    DecodeCase{"pair_joins", u"\\ud83d\\ude00", u"\U0001F600"},
                    DecodeCase{"pair_upper_case", u"\\uD83D\\uDE00", u"\U0001F600"},
                    DecodeCase{"high_then_text_is_lone", u"\\ud83dx", u"\xD83Dx"},
                    DecodeCase{"high_then_high", u"\\ud83d\\ud83d", u"\xD83D\xD83D"},
                    DecodeCase{"lone_low", u"\\ude00", u"\xDE00"},
                    DecodeCase{"braces", u"\\u{1F600}\\u{41}\\u{10FFFF}\\u{000041}",
                               u"\U0001F600A\U0010FFFFA"},
                    DecodeCase{"braces_too_large", u"\\u{110000}", u"\\u{110000}"},
                    DecodeCase{"braces_seven_digits", u"\\u{0000041}", u"\\u{0000041}"},
                    DecodeCase{"braces_empty_or_open", u"\\u{} \\u{41", u"\\u{} \\u{41"},
                    DecodeCase{"braces_surrogate_stays", u"\\u{D800}", u"\\u{D800}"},
                    DecodeCase{"eight_digits", u"\\U0001F600\\U00000041", u"\U0001F600A"},
                    DecodeCase{"eight_digits_too_large", u"\\U00110000", u"\\U00110000"},
                    DecodeCase{"seven_digits_stay", u"\\U0001F60", u"\\U0001F60"},
                    DecodeCase{"backslash_alone", u"C:\\users\\ \\", u"C:\\users\\ \\"},
                    DecodeCase{"escaped_backslash_is_text", u"\\\\u0041", u"\\A"}),
    test::row_name);

// Numeric references may lack the semicolon. Zero, surrogates, values above 10FFFF and even a
// twenty-digit number become U+FFFD, and 0x80 to 0x9F map through Windows-1252 except its
// unassigned codes, which are kept. Names are case-sensitive and need a semicolon unless legacy,
// where the longest legacy prefix wins, as not before it;.
INSTANTIATE_TEST_SUITE_P(
    References, TextDecoderTest,
    testing::Values(
        DecodeCase{"decimal_and_hex", u"&#65;&#x4e2d;&#X4E2D;&#128512;&#x1F600;",
                   u"A\u4e2d\u4e2d\U0001F600\U0001F600"},
        DecodeCase{"no_semicolon", u"&#65x&#x41g&#128512", u"AxAg\U0001F600"},
        DecodeCase{"leading_zeros", u"&#00000000000000000065;", u"A"},
        DecodeCase{"zero", u"&#0;&#x0;", u"\uFFFD\uFFFD"},
        DecodeCase{"surrogates", u"&#xD800;&#56320;", u"\uFFFD\uFFFD"},
        DecodeCase{"too_large", u"&#1114112;&#x110000;&#99999999999999999999;",
                   u"\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"largest", u"&#1114111;", u"\U0010FFFF"},
        DecodeCase{"windows_1252", u"&#x80;&#150;&#x9F;", u"\u20AC\u2013\u0178"},
        DecodeCase{"windows_1252_holes_kept", u"&#x81;&#x8D;&#x9d;", u"\x81\x8D\x9D"},
        DecodeCase{"carriage_return_kept", u"&#13;", u"\r"},
        DecodeCase{"no_digits_stay", u"&#; &#x; &#xg; &#", u"&#; &#x; &#xg; &#"},
        DecodeCase{"named", u"&amp;&lt;&gt;&nbsp;&eacute;&quot;", u"&<>\u00a0\u00e9\""},
        DecodeCase{"named_two_code_points", u"&NotNestedGreaterGreater;", u"\u2AA2\u0338"},
        DecodeCase{"named_astral", u"&Afr;", u"\U0001D504"},
        DecodeCase{"legacy_without_semicolon", u"&amp &ampx &copy2024", u"& &x \u00a92024"},
        DecodeCase{"longest_legacy_prefix", u"&notit; &notin;", u"\u00acit; \u2209"},
        DecodeCase{"modern_needs_semicolon", u"&hellip &hellip;", u"&hellip \u2026"},
        DecodeCase{"case_counts", u"&AMP; &Amp;", u"& &Amp;"},
        DecodeCase{"unknown_stays", u"&bogus; & &; &#", u"&bogus; & &; &#"},
        DecodeCase{"ampersand_before_reference", u"&&amp;", u"&&"}),
    test::row_name);

// One pass only: a character produced by an escape or reference is not scanned again, so an escape
// for & followed by amp; stays &amp;.
INSTANTIATE_TEST_SUITE_P(
    OnePass, TextDecoderTest,
    testing::Values(DecodeCase{"escape_makes_ampersand", u"\\u0026amp;", u"&amp;"},
                    DecodeCase{"reference_makes_backslash", u"&#92;u0041", u"\\u0041"},
                    DecodeCase{"reference_makes_ampersand", u"&amp;lt;", u"&lt;"},
                    DecodeCase{"escape_makes_backslash", u"\\u005cu0041", u"\\u0041"}),
    test::row_name);

TEST(NamedReferencesTest, TableHoldsTheStandardsNames) {
  const auto table = named_references();
  EXPECT_EQ(table.size(), 2231u);
  std::size_t legacy = 0;
  // A name without its trailing semicolon counts as a legacy entry, the kind
  // legacy_without_semicolon decodes without one.
  for (const NamedReference& r : table) legacy += r.name.ends_with(';') ? 0 : 1;
  EXPECT_EQ(legacy, 106u);
  // Strictly increasing names mean the table is sorted and holds no duplicate name.
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
}

}  // namespace
}  // namespace morvane

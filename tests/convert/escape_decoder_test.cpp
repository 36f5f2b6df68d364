#include "escape_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "escape_encoders.h"
#include "support/test_text.h"

namespace morvane {
namespace {

using namespace std::string_literals;

// One row: the name gtest shows, the text given and the units expected. PrintTo prints only the
// name, so a failing row is reported by name rather than as raw units.
struct DecodeCase {
  const char* name;
  std::u16string input;
  std::u16string expected;

  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeEscapesTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeEscapesTest, GivesTheExpectedUnits) {
  const DecodeCase& c = GetParam();
  const std::u16string actual = decode_escapes(c.input);
  EXPECT_EQ(actual, c.expected) << "input:    " << test::dump(c.input)
                                << "\nactual:   " << test::dump(actual)
                                << "\nexpected: " << test::dump(c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Notations, DecodeEscapesTest,
    testing::Values(DecodeCase{"empty", u"", u""},
                    DecodeCase{"plain_text_unchanged", u"abc \u4e2d\u6587 100% &amp; #1;",
                               u"abc \u4e2d\u6587 100% &amp; #1;"},
                    DecodeCase{"u_escapes", u"\\u4e2d\\u6587", u"\u4e2d\u6587"},
                    DecodeCase{"decimal_references", u"&#20013;&#25991;", u"\u4e2d\u6587"},
                    DecodeCase{"hex_references", u"&#x4e2d;&#x6587;", u"\u4e2d\u6587"},
                    DecodeCase{"escape_inside_text", u"a\\u0062c", u"abc"},
                    DecodeCase{"all_three_mixed", u"<\\u4e2d|&#x6587;|&#65;>",
                               u"<\u4e2d|\u6587|A>"},
                    DecodeCase{"double_backslash_keeps_one", u"\\\\u0041", u"\\A"},
                    DecodeCase{"surrogate_halves_join", u"\\ud83d\\ude00", u"\U0001F600"},
                    DecodeCase{"decimal_surrogate_halves_join", u"&#55357;&#56832;", u"\U0001F600"},
                    DecodeCase{"lone_surrogate_is_one_unit", u"\\udc00x", u"\xdc00x"},
                    DecodeCase{"nul_unit_is_kept", u"a\\u0000b&#0;c", u"a\0b\0c"s}),
    test::row_name);

// Each pass runs over the whole output of the one before; none rescans what it
// made, and a later pass's output is never seen by an earlier pass.
INSTANTIATE_TEST_SUITE_P(
    PassOrder, DecodeEscapesTest,
    testing::Values(DecodeCase{"u_escape_makes_decimal_reference", u"\\u0026#65;", u"A"},
                    DecodeCase{"u_escape_makes_hex_reference", u"\\u0026#x41;", u"A"},
                    DecodeCase{"hex_reference_makes_decimal_reference", u"&#x26;#65;", u"A"},
                    DecodeCase{"decimal_reference_makes_hex_reference", u"&#38;#x41;", u"&#x41;"},
                    DecodeCase{"decimal_reference_makes_u_escape", u"&#92;u0041", u"\\u0041"},
                    DecodeCase{"hex_reference_makes_u_escape", u"&#x5c;u0041", u"\\u0041"},
                    DecodeCase{"u_escape_not_rescanned", u"\\u005cu0041", u"\\u0041"},
                    DecodeCase{"decimal_reference_not_rescanned", u"&#38;#38;#65;", u"&#38;#65;"}),
    test::row_name);

INSTANTIATE_TEST_SUITE_P(
    GreedyLimits, DecodeEscapesTest,
    testing::Values(DecodeCase{"u_takes_four_then_stops", u"\\u12345", u"\u12345"},
                    DecodeCase{"u_one_digit", u"\\u9", u"\t"},
                    DecodeCase{"u_two_digits", u"\\u41", u"A"},
                    DecodeCase{"u_three_digits", u"\\u4e2", u"\u04e2"},
                    DecodeCase{"u_at_end", u"ab\\u", u"ab\\u"},
                    DecodeCase{"u_before_non_word", u"\\u \\u\u4e2d\\u-1", u"\\u \\u\u4e2d\\u-1"},
                    DecodeCase{"lone_backslash_and_ampersand", u"\\ & &# &#x", u"\\ & &# &#x"},
                    DecodeCase{"hex_reference_five_digits", u"&#x12345;", u"&#x12345;"},
                    DecodeCase{"hex_reference_one_digit", u"&#x9;", u"\t"},
                    DecodeCase{"hex_reference_without_semicolon", u"&#x41 &#x41", u"&#x41 &#x41"},
                    DecodeCase{"hex_reference_empty", u"&#x;", u"&#x;"},
                    DecodeCase{"decimal_seven_digits", u"&#1234567;", u"&#1234567;"},
                    DecodeCase{"decimal_six_digits", u"&#000065;", u"A"},
                    DecodeCase{"decimal_without_semicolon", u"&#65 &#65", u"&#65 &#65"},
                    DecodeCase{"decimal_empty", u"&#;", u"&#;"},
                    DecodeCase{"semicolon_must_follow_digits", u"&#65 ;&#x41 ;", u"&#65 ;&#x41 ;"},
                    DecodeCase{"failed_prefix_then_match", u"&#&#65;&#x&#x41;\\\\u41",
                               u"&#A&#xA\\A"}),
    test::row_name);

// The prefix letter, u or x, and the hex digits may each be upper or lower case, in any mix.
INSTANTIATE_TEST_SUITE_P(
    LetterCase, DecodeEscapesTest,
    testing::Values(DecodeCase{"upper_u", u"\\U0041", u"A"}, DecodeCase{"upper_x", u"&#X41;", u"A"},
                    DecodeCase{"upper_hex_digits", u"\\u4E2D&#X6587;", u"\u4e2d\u6587"},
                    DecodeCase{"mixed_hex_digits", u"\\uFfFf&#xaBcD;", u"\uffff\uabcd"}),
    test::row_name);

// Word characters that are not all hex digits: the match stays as written and
// the scan goes on after it.
INSTANTIATE_TEST_SUITE_P(
    NonHexMatchStays, DecodeEscapesTest,
    testing::Values(DecodeCase{"windows_path", u"C:\\users\\zhang", u"C:\\users\\zhang"},
                    DecodeCase{"hex_then_letter", u"\\u4g", u"\\u4g"},
                    DecodeCase{"no_hex_at_all", u"\\uzz", u"\\uzz"},
                    DecodeCase{"underscore_in_hex_reference", u"&#x_1;", u"&#x_1;"},
                    DecodeCase{"upper_case_non_hex", u"\\UG000&#XG;", u"\\UG000&#XG;"},
                    DecodeCase{"scan_goes_on_after_it", u"\\users\\u0041", u"\\usersA"},
                    DecodeCase{"next_escape_right_after", u"\\uzz\\u41&#xg;&#x41;",
                               u"\\uzzA&#xg;A"},
                    DecodeCase{"kept_text_reaches_later_passes", u"\\uq&#65;", u"\\uqA"}),
    test::row_name);

// Values past 0xFFFF become a surrogate pair: 128512 is 0x1F600 and gives D83D DE00, and 65601 is
// 0x10041, not 0x41 cut to sixteen bits. Leading zeros stay decimal, so &#010; is 10, a newline.
// 1114111 stays as text because its seven digits pass the six-digit limit.
INSTANTIATE_TEST_SUITE_P(
    DecimalValues, DecodeEscapesTest,
    testing::Values(DecodeCase{"leading_zeros_are_decimal", u"&#0065;&#010;", u"A\n"},
                    DecodeCase{"largest_bmp_value", u"&#65535;", u"\xffff"},
                    DecodeCase{"emoji_above_ffff", u"&#128512;", u"\U0001F600"},
                    DecodeCase{"first_above_ffff", u"&#65536;", u"\U00010000"},
                    DecodeCase{"no_wrap_to_a", u"&#65601;", u"\U00010041"},
                    DecodeCase{"largest_six_digits", u"&#999999;", u"\U000F423F"},
                    DecodeCase{"pair_between_text", u"a&#128512;b&#20013;", u"a\U0001F600b中"},
                    DecodeCase{"seven_digits_stay", u"&#1114111;", u"&#1114111;"}),
    test::row_name);

// "unicode" writes every unit as a decimal reference, which only the last pass
// reads: the round trip holds for any text, backslashes and references included.
TEST(DecodeEscapesRoundTrip, DecimalReferencesGiveAnyTextBack) {
  // The s suffix keeps the trailing NUL. The alphabet mixes characters that begin or end escapes
  // with CJK, a surrogate pair and a lone low surrogate.
  const std::u16string alphabet = u"\\u&#x;0aF_z \u4e2d\xd83d\xde00\xdc00\0"s;
  // A fixed seed builds the same 500 texts on every run, so a failure can be repeated.
  std::mt19937 random(20261211);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> any_unit(0, 0xFFFF);
  for (int n = 0; n < 500; ++n) {
    std::u16string text;
    // Lengths cycle from 0 to 23 with n. Since i counts down, the units at i = 5, 10, 15 and 20
    // are drawn from the whole 16-bit range, lone surrogates included.
    for (int i = n % 24; i > 0; --i) {
      text += i % 5 == 0 ? static_cast<char16_t>(any_unit(random)) : alphabet[pick(random)];
    }
    const std::u16string encoded = encode_decimal_references(text);
    ASSERT_EQ(decode_escapes(encoded), text) << test::dump(text);
  }
}

// "ASCII" output never holds "&", so only the first pass acts on it; a decoded
// backslash must not start a new escape.
TEST(DecodeEscapesRoundTrip, UEscapesGiveTextWithoutAmpersandBack) {
  for (const std::u16string& text : {u"\\u0041"s, u"\\\\u4e2d\\"s, u"C:\\users\\zhang"s,
                                     u"#x41;\\U1234"s, u"\U0001F600\xdbff"s}) {
    EXPECT_EQ(decode_escapes(encode_u_escapes(text)), text) << test::dump(text);
  }
}

}  // namespace
}  // namespace morvane

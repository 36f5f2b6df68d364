/*
 * Tests the URI component and form-urlencoded codecs on UTF-16 text. Encoding writes each
 * character outside a kept set as percent escapes of its UTF-8 bytes, and decoding reverses that.
 * Table rows run both directions, lenient rows cover what decoding accepts beyond the encoder's
 * own output, and failure rows fix the error kind and the UTF-16 unit index where a call stops.
 * Failure rows are rerun through the byte converters fed UTF-8, and a seeded random round trip
 * checks that well-formed text survives encode then decode. Form decoding is checked against URI
 * component decoding with plus read as a space.
 */
#include "uri_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "support/test_text.h"
#include "text_codec.h"

namespace morvane {
namespace {

using namespace std::string_literals;

// Text and its encoding; every row is checked in both directions.
struct CodecCase {
  const char* name;
  std::u16string text;
  std::u16string encoded;

  friend void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }
};

class UriCodecTest : public testing::TestWithParam<CodecCase> {};

TEST_P(UriCodecTest, EncodesAndDecodesBack) {
  const CodecCase& c = GetParam();
  const ConvertResult encoded = encode_uri_component(c.text);
  // On failure the error name and unit position are printed and the test stops, since the
  // comparisons after it would mean nothing.
  ASSERT_TRUE(encoded.ok()) << to_string(encoded.error) << " at " << encoded.position;
  EXPECT_EQ(encoded.text, c.encoded) << test::dump(encoded.text);
  const ConvertResult decoded = decode_uri_component(c.encoded);
  ASSERT_TRUE(decoded.ok()) << to_string(decoded.error) << " at " << decoded.position;
  EXPECT_EQ(decoded.text, c.text) << test::dump(decoded.text);
}

// The bounds rows hold the lowest and highest code point of each UTF-8 length; for example U+07FF
// becomes DF BF. The three-byte row steps over the surrogates with D7FF and E000. controls_and_del
// uses the s suffix so its leading NUL is kept in the string.
INSTANTIATE_TEST_SUITE_P(
    Table, UriCodecTest,
    testing::Values(
        CodecCase{"empty", u"", u""},
        CodecCase{"cjk_space_ampersand", u"\u4e2d a&b", u"%E4%B8%AD%20a%26b"},
        CodecCase{"unreserved_stay", u"AZaz09-_.!~*'()", u"AZaz09-_.!~*'()"},
        CodecCase{"reserved_are_escaped", u"@#$&=+,/?:;", u"%40%23%24%26%3D%2B%2C%2F%3F%3A%3B"},
        CodecCase{"percent_and_backslash", u"%\\", u"%25%5C"},
        CodecCase{"controls_and_del", u"\0\t\x7f"s, u"%00%09%7F"},
        CodecCase{"two_byte_bounds", u"\x80\u07ff", u"%C2%80%DF%BF"},
        CodecCase{"three_byte_bounds", u"\u0800\ud7ff\ue000\uffff",
                  u"%E0%A0%80%ED%9F%BF%EE%80%80%EF%BF%BF"},
        CodecCase{"four_byte_bounds", u"\U00010000\U0010FFFF", u"%F0%90%80%80%F4%8F%BF%BF"},
        CodecCase{"astral_between_ascii", u"a\U0001F600b", u"a%F0%9F%98%80b"}),
    test::row_name);

// Decode-only row: the input is something encode_uri_component does not write, so only one
// direction is checked.
struct DecodeCase {
  const char* name;
  std::u16string input;
  std::u16string expected;

  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeUriTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUriTest, AcceptsWhatTheEncoderNeverWrites) {
  const DecodeCase& c = GetParam();
  const ConvertResult decoded = decode_uri_component(c.input);
  ASSERT_TRUE(decoded.ok()) << to_string(decoded.error) << " at " << decoded.position;
  EXPECT_EQ(decoded.text, c.expected) << test::dump(decoded.text);
}

// Decoding accepts lower-case and mixed-case hex, leaves + as +, and decodes escapes of reserved
// characters. It copies unescaped units, lone surrogates included, and decodes once: %2541 gives
// %41, not A.
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeUriTest,
    testing::Values(DecodeCase{"lower_case_hex", u"%e4%b8%ad", u"\u4e2d"},
                    DecodeCase{"mixed_case_hex", u"%e4%B8%aD%2f", u"\u4e2d/"},
                    DecodeCase{"plus_stays_plus", u"a+b", u"a+b"},
                    DecodeCase{"reserved_escapes_decode_too", u"%2F%26%3F%23", u"/&?#"},
                    DecodeCase{"decoded_percent_not_decoded_again", u"%2541", u"%41"},
                    DecodeCase{"unescaped_text_copied", u"\u4e2d !'\U0001F600",
                               u"\u4e2d !'\U0001F600"},
                    DecodeCase{"lone_surrogate_units_copied", u"\xd800%41\xdc00",
                               u"\xd800"
                               u"A\xdc00"},
                    DecodeCase{"nul_escape", u"a%00b", u"a\0b"s}),
    test::row_name);

// Expected failure: the error kind and the index, in UTF-16 units of the input, at which it is
// reported.
struct FailureCase {
  const char* name;
  std::u16string input;
  ConvertError error;
  std::size_t position;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeUriFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeUriFailureTest, FailsWithReasonAtPosition) {
  const FailureCase& c = GetParam();
  const ConvertResult result = decode_uri_component(c.input);
  EXPECT_EQ(result.error, c.error) << to_string(result.error);
  EXPECT_EQ(result.position, c.position);
  // A failed call returns no partial text.
  EXPECT_EQ(result.text, u"");
}

// A malformed escape is reported at its own percent sign. In after_long_valid_prefix the CJK
// character is one unit, %E4%B8%AD nine, abc three and %41 three, so the first bad % sits at 16.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DecodeUriFailureTest,
    testing::Values(
        FailureCase{"percent_alone", u"%", ConvertError::kMalformedPercentEscape, 0},
        FailureCase{"one_digit", u"%4", ConvertError::kMalformedPercentEscape, 0},
        FailureCase{"first_not_hex", u"%G1", ConvertError::kMalformedPercentEscape, 0},
        FailureCase{"second_not_hex", u"%4g", ConvertError::kMalformedPercentEscape, 0},
        FailureCase{"percent_after_text", u"ab%", ConvertError::kMalformedPercentEscape, 2},
        FailureCase{"percent_percent", u"%%41", ConvertError::kMalformedPercentEscape, 0},
        FailureCase{"non_ascii_digits", u"%\u0664\u0661", ConvertError::kMalformedPercentEscape, 0},
        FailureCase{"fullwidth_digits", u"%\uff14\uff11", ConvertError::kMalformedPercentEscape, 0},
        FailureCase{"continuation_escape_cut", u"%E4%B8%", ConvertError::kMalformedPercentEscape,
                    6},
        FailureCase{"continuation_escape_not_hex", u"%E4%X8%AD",
                    ConvertError::kMalformedPercentEscape, 3},
        FailureCase{"after_long_valid_prefix", u"\u4e2d%E4%B8%ADabc%41%%%%%%",
                    ConvertError::kMalformedPercentEscape, 16}),
    test::row_name);

// A bad lead byte, an overlong form, an encoded surrogate or a too-large code point is reported at
// the escape holding the lead byte. A bad continuation is reported at the escape holding that
// continuation. A cut sequence is reported where the next escape was expected: the end of input (6
// in cut_at_end) or the x at 3 in text_inside_sequence.
INSTANTIATE_TEST_SUITE_P(
    BadUtf8, DecodeUriFailureTest,
    testing::Values(
        FailureCase{"continuation_as_lead", u"%80", ConvertError::kInvalidUtf8LeadByte, 0},
        FailureCase{"last_continuation_as_lead", u"a%BF", ConvertError::kInvalidUtf8LeadByte, 1},
        FailureCase{"stray_continuation_after_sequence", u"%C3%A9%A9",
                    ConvertError::kInvalidUtf8LeadByte, 6},
        FailureCase{"lead_above_f4", u"%F5%80%80%80", ConvertError::kInvalidUtf8LeadByte, 0},
        FailureCase{"lead_ff", u"%FF", ConvertError::kInvalidUtf8LeadByte, 0},
        FailureCase{"cut_at_end", u"%E4%B8", ConvertError::kIncompleteUtf8Sequence, 6},
        FailureCase{"lead_alone", u"%C3", ConvertError::kIncompleteUtf8Sequence, 3},
        FailureCase{"four_byte_cut", u"x%F0%9F%98", ConvertError::kIncompleteUtf8Sequence, 10},
        FailureCase{"text_inside_sequence", u"%E4x%B8%AD", ConvertError::kIncompleteUtf8Sequence,
                    3},
        FailureCase{"plus_inside_sequence", u"%E4%B8+%AD", ConvertError::kIncompleteUtf8Sequence,
                    6},
        FailureCase{"ascii_as_continuation", u"%E4%41%AD", ConvertError::kInvalidUtf8Continuation,
                    3},
        FailureCase{"lead_as_continuation", u"%C3%C3%A9", ConvertError::kInvalidUtf8Continuation,
                    3},
        FailureCase{"last_continuation_bad", u"%F0%9F%98%20",
                    ConvertError::kInvalidUtf8Continuation, 9},
        FailureCase{"overlong_nul", u"%C0%80", ConvertError::kOverlongUtf8Sequence, 0},
        FailureCase{"overlong_two_byte", u"ab%C1%BF", ConvertError::kOverlongUtf8Sequence, 2},
        FailureCase{"overlong_three_byte", u"%E0%9F%BF", ConvertError::kOverlongUtf8Sequence, 0},
        FailureCase{"overlong_four_byte", u"%F0%8F%BF%BF", ConvertError::kOverlongUtf8Sequence, 0},
        FailureCase{"encoded_high_surrogate", u"%ED%A0%80", ConvertError::kEncodedSurrogate, 0},
        FailureCase{"encoded_low_surrogate", u"x%ed%bf%bf", ConvertError::kEncodedSurrogate, 1},
        FailureCase{"encoded_surrogate_pair", u"%ED%A0%BD%ED%B8%80",
                    ConvertError::kEncodedSurrogate, 0},
        FailureCase{"above_10ffff", u"%F4%90%80%80", ConvertError::kCodePointTooLarge, 0}),
    test::row_name);

// Positions count UTF-16 units, so an astral character counts two. In after_decoded_astral, twelve
// units of escapes plus two for the emoji put the surrogate escape at 14.
INSTANTIATE_TEST_SUITE_P(
    AfterWideCharacters, DecodeUriFailureTest,
    testing::Values(
        FailureCase{"after_bmp", u"\u4e2d%E4%B8", ConvertError::kIncompleteUtf8Sequence, 7},
        FailureCase{"after_astral", u"\U0001F600%C0%80", ConvertError::kOverlongUtf8Sequence, 2},
        FailureCase{"after_mixed", u"\u00e9\U0001F600\u4e2d%ZZ",
                    ConvertError::kMalformedPercentEscape, 4},
        FailureCase{"lead_after_astral_pair", u"\U0001F600\U0001F600%F4%90%80%80",
                    ConvertError::kCodePointTooLarge, 4},
        FailureCase{"wide_inside_sequence", u"\u00e9%E4\u4e2d%B8",
                    ConvertError::kIncompleteUtf8Sequence, 4},
        FailureCase{"wide_digit_in_continuation", u"\U0001F600%E4%\u00e9B%AD",
                    ConvertError::kMalformedPercentEscape, 5},
        FailureCase{"after_decoded_astral", u"%F0%9F%98%80\U0001F600%ED%A0%80",
                    ConvertError::kEncodedSurrogate, 14}),
    test::row_name);

// The UTF-8 form fails alike, at the same unit: the UTF-16 form and the
// row agree above, and each failure row is run again from bytes.
TEST_P(DecodeUriFailureTest, TheByteFormFailsAlikeAtTheSameUnit) {
  const FailureCase& c = GetParam();
  const Utf8Output utf8 = convert_utf16_to_utf8_with_replacement(c.input);
  ASSERT_EQ(utf8.replacements, 0u);
  // Pairs each decoder's byte-converter factory with its UTF-16 function, so both URI component
  // and form decoding are compared.
  const struct {
    std::unique_ptr<ByteConverter> (*make)();
    ConvertResult (*utf16)(std::u16string_view);
  } forms[] = {{make_uri_component_decoder_byte_converter, decode_uri_component},
               {make_form_decoder_byte_converter, decode_form_urlencoded}};
  for (const auto& form : forms) {
    // The byte form is compared with the UTF-16 form of the same decoder, not with the row, so the
    // form decoder need only fail and agree with itself.
    const ConvertResult utf16 = form.utf16(c.input);
    ASSERT_FALSE(utf16.ok());
    const std::unique_ptr<ByteConverter> bytes = form.make();
    EXPECT_FALSE(bytes->convert(utf8.text, true));
    EXPECT_EQ(bytes->error(), utf16.error) << to_string(bytes->error());
    // The byte converter reports a position in UTF-16 units, not in bytes read. In after_bmp the
    // UTF-8 input is 9 bytes long, yet the expected position is 7.
    EXPECT_EQ(bytes->position(), utf16.position);
    EXPECT_EQ(bytes->output(), "");
  }
}

class EncodeUriFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(EncodeUriFailureTest, FailsAtTheLoneSurrogate) {
  const FailureCase& c = GetParam();
  const ConvertResult result = encode_uri_component(c.input);
  EXPECT_EQ(result.error, c.error) << to_string(result.error);
  EXPECT_EQ(result.position, c.position);
  EXPECT_EQ(result.text, u"");
}

// A surrogate is lone unless a high unit is directly followed by a low one. In two_highs_then_low
// the first high meets another high, so the call fails at 0 though a pair follows. In
// pair_reversed the low comes first.
INSTANTIATE_TEST_SUITE_P(
    LoneSurrogates, EncodeUriFailureTest,
    testing::Values(
        FailureCase{"high_at_end", u"a\xd800", ConvertError::kLoneSurrogate, 1},
        FailureCase{"high_before_text",
                    u"\xdbff"
                    u"a",
                    ConvertError::kLoneSurrogate, 0},
        FailureCase{"low_alone", u"ab\xdc00", ConvertError::kLoneSurrogate, 2},
        FailureCase{"pair_reversed", u"\xdc00\xd800", ConvertError::kLoneSurrogate, 0},
        FailureCase{"two_highs_then_low", u"\xd800\xd800\xdc00", ConvertError::kLoneSurrogate, 0},
        FailureCase{"low_after_pair", u"\U0001F600\xde00", ConvertError::kLoneSurrogate, 2}),
    test::row_name);

// Text without lone surrogates, from every UTF-8 length and the edges of each.
std::u16string random_text(std::mt19937& random, int length) {
  // One range per UTF-8 length, with the three-byte code points split around D800 to DFFF so no
  // surrogate is drawn. A range is picked first and then a value inside it, so each length turns
  // up about equally often however small its range.
  static constexpr char32_t kRanges[][2] = {
      {0x00, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  std::uniform_int_distribution<std::size_t> pick_range(0, std::size(kRanges) - 1);
  std::u16string text;
  for (int i = 0; i < length; ++i) {
    const auto& range = kRanges[pick_range(random)];
    const char32_t c = std::uniform_int_distribution<char32_t>(range[0], range[1])(random);
    if (c < 0x10000) {
      text += static_cast<char16_t>(c);
    } else {
      // 0xD7C0 is 0xD800 minus 0x10000 shifted right by ten, which folds in the usual subtraction
      // of 0x10000. U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, and the low unit is 0xDC00 | 0x200 =
      // 0xDE00.
      text += static_cast<char16_t>(0xD7C0 + (c >> 10));
      text += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
  }
  return text;
}

// What the encoder may write: unreserved units, and "%" with two upper-case hex digits.
bool only_unreserved_and_upper_case_escapes(std::u16string_view text) {
  constexpr std::u16string_view kUnreserved = u"-_.!~*'()", kUpperHex = u"0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'%') {
      // A % needs two digits after it: i + 2 >= size rejects a % in either of the last two places.
      // Lower-case hex fails because only upper-case digits are listed.
      if (i + 2 >= text.size() || kUpperHex.find(text[i + 1]) == kUpperHex.npos ||
          kUpperHex.find(text[i + 2]) == kUpperHex.npos) {
        return false;
      }
      // Skips the two digits so they are not checked as plain units.
      i += 2;
    } else if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 kUnreserved.find(c) != kUnreserved.npos)) {
      return false;
    }
  }
  return true;
}

TEST(UriCodecRoundTrip, DecodingTheEncodingGivesTheTextBack) {
  // A fixed seed draws the same texts on every run, so a failure repeats.
  std::mt19937 random(20261211);
  for (int n = 0; n < 1000; ++n) {
    // Lengths cycle from 0 to 39, so empty text is covered too.
    const std::u16string text = random_text(random, n % 40);
    const ConvertResult encoded = encode_uri_component(text);
    ASSERT_TRUE(encoded.ok()) << test::dump(text);
    ASSERT_TRUE(only_unreserved_and_upper_case_escapes(encoded.text)) << test::dump(encoded.text);
    const ConvertResult decoded = decode_uri_component(encoded.text);
    ASSERT_TRUE(decoded.ok()) << to_string(decoded.error) << " at " << decoded.position;
    ASSERT_EQ(decoded.text, text) << test::dump(text);
  }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

struct FormCase {
  const char* name;
  std::u16string text;     // decoded
  std::u16string encoded;  // as encodeForm writes it

  friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
};

class FormTest : public testing::TestWithParam<FormCase> {};

TEST_P(FormTest, EncodesAndDecodesBack) {
  const FormCase& c = GetParam();
  const ConvertResult encoded = encode_form_urlencoded(c.text);
  ASSERT_TRUE(encoded.ok());
  EXPECT_EQ(encoded.text, c.encoded) << test::dump(encoded.text);
  const ConvertResult decoded = decode_form_urlencoded(c.encoded);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.text, c.text) << test::dump(decoded.text);
}

// Form encoding differs from URI component encoding: a space becomes +, and !'()~ are escaped
// while * - . _ stay.
INSTANTIATE_TEST_SUITE_P(
    Table, FormTest,
    testing::Values(FormCase{"space_is_plus", u"a b", u"a+b"},
                    FormCase{"left_alone", u"AZaz09*-._", u"AZaz09*-._"},
                    FormCase{"escaped_unlike_uri_component", u"!'()~", u"%21%27%28%29%7E"},
                    FormCase{"separators", u"=&+#%\n", u"%3D%26%2B%23%25%0A"},
                    FormCase{"cjk_and_emoji", u"\u4e2d\U0001F600", u"%E4%B8%AD%F0%9F%98%80"}),
    test::row_name);

// Decoding takes "+" as a space and is as strict as decodeURL, at the same
// positions.
TEST(FormTest, DecodingIsDecodeUrlWithPlusAsSpace) {
  // Each input is decoded as form text, and also as a URI component with every + turned into a
  // space. Plus and space are both one unit, so positions must match exactly: in a+%G1 the bad
  // escape is at 2 either way.
  for (const std::u16string_view text :
       {u"a+b%2B", u"%E4%B8", u"a+%G1", u"%ED%A0%80", u"%C0%80", u"+%F4%90%80%80", u"%"}) {
    SCOPED_TRACE(test::dump(text));
    std::u16string spaced(text);
    std::ranges::replace(spaced, u'+', u' ');
    const ConvertResult form = decode_form_urlencoded(text);
    const ConvertResult uri = decode_uri_component(spaced);
    EXPECT_EQ(form.error, uri.error);
    EXPECT_EQ(form.position, uri.position);
    EXPECT_EQ(form.text, uri.text);
  }
  // A plus written as %2B stays a plus; only a literal + becomes a space.
  EXPECT_EQ(decode_form_urlencoded(u"a+b%2B").text, u"a b+");
}

TEST(FormTest, EncodingFailsAtALoneSurrogate) {
  const ConvertResult result = encode_form_urlencoded(u"ab\xD800");
  EXPECT_EQ(result.error, ConvertError::kLoneSurrogate);
  // The position is the index of the surrogate unit itself.
  EXPECT_EQ(result.position, 2u);
}

}  // namespace
}  // namespace morvane

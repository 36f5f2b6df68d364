#include "text_codec.h"

#include <gtest/gtest.h>

#include "support/test_text.h"
#include "unicode.h"

namespace morvane {
namespace {

using namespace std::string_literals;

// Fixtures spelled as code units next to their UTF-8 bytes.
struct CodecCase {
  const char* name;
  std::u16string units;
  std::string utf8;

  friend void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }
};

class CodecRoundTripTest : public testing::TestWithParam<CodecCase> {};

TEST_P(CodecRoundTripTest, ConvertsBothWays) {
  const CodecCase& c = GetParam();
  EXPECT_EQ(convert_utf8_to_utf16_up_to_zero_with_replacement(c.utf8), c.units)
      << test::dump(convert_utf8_to_utf16_up_to_zero_with_replacement(c.utf8));
  EXPECT_EQ(convert_utf16_to_utf8_up_to_zero_with_replacement(c.units), c.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodecRoundTripTest,
    testing::Values(CodecCase{"empty", u"", ""},
                    CodecCase{"cjk", {0x4E2D, 0x6587}, "\xE4\xB8\xAD\xE6\x96\x87"},
                    CodecCase{"surrogate_pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
                    CodecCase{"zwj_sequence",
                              {0xD83D, 0xDC69, 0x200D, 0xD83D, 0xDCBB},
                              "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
                    CodecCase{"leading_bom_kept",
                              {0xFEFF, 0x41},
                              "\xEF\xBB\xBF"
                              "A"},
                    CodecCase{"crlf", {0x0D, 0x0A}, "\r\n"}),
    test::row_name);

TEST(TextCodecTest, NarrowToUtf16StopsAtZeroByteAndReplacesInvalidBytes) {
  EXPECT_EQ(convert_utf8_to_utf16_up_to_zero_with_replacement("ab\0cd"s), u"ab");
  EXPECT_EQ(convert_utf8_to_utf16_up_to_zero_with_replacement("a\xC3(b"), u"a\uFFFD(b");
  EXPECT_EQ(convert_utf8_to_utf16_up_to_zero_with_replacement("\xED\xA0\x80"),
            u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
}

TEST(TextCodecTest, Utf16ToNarrowStopsAtNulAndReplacesLoneSurrogates) {
  EXPECT_EQ(convert_utf16_to_utf8_up_to_zero_with_replacement(u"a\0b"s), "a");
  const std::u16string lone_low{u'x', 0xDC00, u'y'};
  const std::u16string lone_high_at_end{u'x', 0xD800};
  EXPECT_EQ(convert_utf16_to_utf8_up_to_zero_with_replacement(lone_low), "x\xEF\xBF\xBDy");
  EXPECT_EQ(convert_utf16_to_utf8_up_to_zero_with_replacement(lone_high_at_end), "x\xEF\xBF\xBD");
}

// The window's UTF-16 path applies the narrow crossing's rules in place.
TEST(TextCodecTest, Utf16UpToZeroWithReplacementCutsThenReplaces) {
  const struct {
    const char* name;
    std::u16string text, expected;
  } rows[] = {
      {"empty", u"", u""},
      {"clean_text_unchanged", u"a\u4e2d\U0001F600", u"a\u4e2d\U0001F600"},
      {"ends_before_first_nul", u"ab\0c\0"s, u"ab"},
      {"lone_surrogates_replaced", u"\xDC00x\xD800", u"\uFFFDx\uFFFD"},
      {"reversed_pair_is_two_lone", u"\xDC00\xD800", u"\uFFFD\uFFFD"},
      {"lone_surrogate_after_nul_is_cut", u"a\0\xD800"s, u"a"},
      {"pair_split_by_nul_leaves_lone_high", u"\xD83D\0\xDE00"s, u"\uFFFD"},
  };
  // Each row also behind plain text of lengths around the scan's block size,
  // so that what needs mending sits in every place of a block.
  for (const std::size_t plain : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 100u}) {
    const std::u16string before(plain, u'p');
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + " after " + std::to_string(plain));
      const std::u16string original = before + row.text;
      const std::u16string expected = before + row.expected;
      std::u16string text = original;
      make_utf16_up_to_zero_with_replacement(text);
      EXPECT_EQ(text, expected) << test::dump(text);
      // The check that lets a clean text through uncopied agrees with the rules.
      EXPECT_EQ(is_utf16_without_zero_or_lone_surrogate(original), original == expected);
    }
  }
}

TEST(TextCodecTest, WholeTextFormsKeepNulAndCountReplacements) {
  EXPECT_EQ(convert_utf8_to_utf16_with_replacement("a\0b"s), u"a\0b"s);
  const Utf8Output out =
      convert_utf16_to_utf8_with_replacement(u"\0"s + char16_t{0xD800} + u"z" + char16_t{0xDFFF});
  EXPECT_EQ(out.text, "\0\xEF\xBF\xBDz\xEF\xBF\xBD"s);
  EXPECT_EQ(out.replacements, 2u);
}

TEST(TextCodecTest, AsciiPrefixOfAnyLengthThenOtherCharacters) {
  // Prefixes around the block size of the ASCII copy, then a character ICU must transcode.
  for (std::size_t prefix : {0u, 1u, 15u, 16u, 17u, 32u, 47u}) {
    const std::u16string text = std::u16string(prefix, u'a') + u"\u4e2d" + char16_t{0xDC00} + u"b";
    const Utf8Output out = convert_utf16_to_utf8_with_replacement(text);
    EXPECT_EQ(out.text, std::string(prefix, 'a') +
                            "\xE4\xB8\xAD\xEF\xBF\xBD"
                            "b")
        << prefix;
    EXPECT_EQ(out.replacements, 1u);
  }
}

TEST(TextCodecTest, StrictConversionRefusesExactlyWhatIsNotUtf8) {
  const std::string inputs[] = {"",
                                "a\0b"s,
                                "\xE4\xB8\xAD\xF0\x9F\x98\x80",
                                "\xEF\xBF\xBF",
                                "ab\xFF",
                                "abc\xE4\xB8",
                                "\xC0\x80",
                                "x\xED\xA0\x80",
                                "\xF4\x90\x80\x80"};
  for (const std::string& input : inputs) {
    const std::optional<std::u16string> strict = convert_utf8_to_utf16_strict(input);
    EXPECT_EQ(strict.has_value(), !find_invalid_utf8(input).has_value())
        << test::dump(convert_utf8_to_utf16_with_replacement(input));
    if (strict) {
      EXPECT_EQ(*strict, convert_utf8_to_utf16_with_replacement(input));
    }
  }
}

// The form into a buffer widens blocks of ASCII itself: texts and faults on
// either side of its block edges come out as ICU gives them whole.
TEST(TextCodecTest, StrictConversionIntoABufferAcrossAsciiBlocks) {
  const std::string middles[] = {
      "",     "\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD", "ab\xFF", "\xE4\xB8", "x\xED\xA0\x80",
      "a\0b"s};
  for (std::size_t before : {0u, 1u, 62u, 63u, 64u, 65u, 128u}) {
    for (std::size_t after : {0u, 1u, 63u, 64u, 130u}) {
      for (const std::string& middle : middles) {
        const std::string input = std::string(before, 'a') + middle + std::string(after, 'z') +
                                  middle + std::string(after, 'y');
        std::u16string out(input.size(), u'\0');
        const std::optional<std::size_t> length = convert_utf8_to_utf16_strict_into(input, out);
        ASSERT_EQ(length.has_value(), !find_invalid_utf8(input).has_value())
            << before << " " << after << " "
            << test::dump(convert_utf8_to_utf16_with_replacement(input));
        if (length) {
          out.resize(*length);
          EXPECT_EQ(out, convert_utf8_to_utf16_with_replacement(input)) << before << " " << after;
        }
      }
    }
  }
}

TEST(TextCodecTest, FindInvalidUtf8ReportsTheFirstBadByte) {
  EXPECT_EQ(find_invalid_utf8(""), std::nullopt);
  EXPECT_EQ(find_invalid_utf8("a\0\xE4\xB8\xAD\xF0\x9F\x98\x80"s), std::nullopt);
  EXPECT_EQ(find_invalid_utf8("ab\xFF"), 2u);
  EXPECT_EQ(find_invalid_utf8("abc\xE4\xB8"), 3u);                   // cut short
  EXPECT_EQ(find_invalid_utf8("\xC0\x80"), 0u);                      // overlong NUL
  EXPECT_EQ(find_invalid_utf8("x\xED\xA0\x80"), 1u);                 // encoded surrogate
  EXPECT_EQ(find_invalid_utf8("\xE4\xB8\xAD\xF4\x90\x80\x80"), 3u);  // above U+10FFFF
}

// A buffer smaller than the contract asks for is the caller's bug, found
// where it happens rather than written past or reported as bad input.
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
TEST(TextCodecDeathTest, BufferSmallerThanTheContractEndsTheProcess) {
  std::u16string units(2, u'\0');
  EXPECT_DEATH(convert_utf8_to_utf16_strict_into("abc", units), "internal error: .*units");
  std::string bytes(5, '\0');
  std::size_t replacements = 0;
  EXPECT_DEATH(convert_utf16_to_utf8_with_replacement_into(u"ab", bytes, replacements),
               "internal error: .*bytes");
}
#endif

// next_utf8_character against the transcoder's replacement (ICU on Linux):
// every lead byte, followed by up to three bytes from the edges of the trail
// ranges, gives one U+FFFD per maximal subpart, and find_invalid_utf8 stops
// where the first one starts.
TEST(TextCodecTest, NextUtf8CharacterAgreesWithTheTranscoderAfterEveryLeadByte) {
  const char edges[] = {'A', '\x80', '\x8F', '\x90', '\x9F', '\xA0', '\xBF', '\xC0'};
  std::string bytes;
  const auto check = [&bytes] {
    std::u16string decoded;
    std::optional<std::size_t> first_bad;
    for (std::size_t i = 0; i < bytes.size();) {
      const std::size_t start = i;
      const char32_t c = next_utf8_character(bytes, i);
      ASSERT_GT(i, start);
      if (c == kNotUtf8) {
        decoded += unicode::kReplacementCharacter;
        if (!first_bad) first_bad = start;
      } else {
        unicode::append_code_point(decoded, c);
      }
    }
    ASSERT_EQ(decoded, convert_utf8_to_utf16_with_replacement(bytes)) << test::dump(decoded);
    ASSERT_EQ(find_invalid_utf8(bytes), first_bad);
  };
  for (int lead = 0; lead < 0x100; ++lead) {
    SCOPED_TRACE(lead);
    for (const char a : edges) {
      for (const char b : edges) {
        for (const char c : edges) {
          for (std::size_t length = 1; length <= 4; ++length) {
            bytes = std::string{static_cast<char>(lead), a, b, c}.substr(0, length);
            check();
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvane

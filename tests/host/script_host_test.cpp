/*
 * Checks ScriptHost, which takes conversion-script source through AddCode and runs the procedures
 * it defines, by exact name, through Run on narrow or UTF-16 text. Scripts come from the
 * conversion-script registry, either looked up by name through source_of or taken all at once.
 * Several tests follow one host through a sequence of calls. That matters because AddCode keeps
 * earlier procedures, a refused AddCode leaves the list as it was, and last_failure reflects only
 * the latest Run. The table rows pin how text crosses the host: where it is cut at a zero, when an
 * empty result counts as no text, and how ill-formed input is replaced.
 */
#include "script_host.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "conversion_script.h"
#include "support/test_text.h"

namespace morvane {
namespace {

// EXPECT_NE records a failure but lets the test go on. The empty string returned for an unknown
// name is itself refused by AddCode, so a following ASSERT on AddCode stops the test there.
std::string source_of(std::string_view name) {
  const ConversionScript* script = find_conversion_script(name);
  EXPECT_NE(script, nullptr) << name;
  return script ? std::string(script->source) : std::string();
}

TEST(ScriptHostTest, RunBeforeAnyAddCodeGivesNoText) {
  ScriptHost host;
  EXPECT_EQ(host.Run("ASCII", "A"), std::nullopt);
  EXPECT_TRUE(host.procedures().empty());
}

TEST(ScriptHostTest, NamesMatchExactlyByteForByte) {
  ScriptHost host;
  ASSERT_TRUE(host.AddCode(source_of("ASCII")));
  EXPECT_EQ(host.Run("ASCII", "A"), "\\u0041");
  // Names are compared without case folding or trimming, and the empty name matches nothing.
  EXPECT_EQ(host.Run("ascii", "A"), std::nullopt);
  EXPECT_EQ(host.Run("ASCII ", "A"), std::nullopt);
  EXPECT_EQ(host.Run("", "A"), std::nullopt);
}

// A failed run says why and where; the next run clears it, and a run that
// reached no procedure leaves none.
TEST(ScriptHostTest, FailedRunKeepsItsReasonUntilTheNextRun) {
  ScriptHost host;
  ASSERT_TRUE(host.AddCode(source_of("decodeURL")));
  EXPECT_EQ(host.Run("decodeURL", "ab%ZZ"), std::nullopt);
  ASSERT_TRUE(host.last_failure().has_value());
  EXPECT_EQ(host.last_failure()->error, ConvertError::kMalformedPercentEscape);
  // Position 2 is the index of the '%' that starts the bad escape in "ab%ZZ".
  EXPECT_EQ(host.last_failure()->position, 2u);
  EXPECT_EQ(host.Run("decodeURL", "%E4%B8"), std::nullopt);
  // The second failure replaces the first; "%E4%B8" holds only two bytes of a three-byte sequence.
  EXPECT_EQ(host.last_failure()->error, ConvertError::kIncompleteUtf8Sequence);
  EXPECT_EQ(host.Run("decodeURL", "%41"), "A");
  EXPECT_FALSE(host.last_failure().has_value());
  EXPECT_EQ(host.Run("decodeURL", "%ZZ"), std::nullopt);
  EXPECT_EQ(host.Run("ASCII", "A"), std::nullopt);  // never added
  EXPECT_FALSE(host.last_failure().has_value());
}

TEST(ScriptHostTest, EarlierCodeStaysAndReAddingKeepsOneEntry) {
  ScriptHost host;
  ASSERT_TRUE(host.AddCode(source_of("ASCII")));
  ASSERT_TRUE(host.AddCode(source_of("UTF8")));
  // Adding ASCII a second time neither duplicates it nor moves it behind UTF8, so the list keeps
  // first-added order.
  ASSERT_TRUE(host.AddCode(source_of("ASCII")));
  EXPECT_EQ(host.procedures(), (std::vector<std::string>{"ASCII", "UTF8"}));
  EXPECT_EQ(host.Run("ASCII", "中"), "\\u4e2d");
  EXPECT_EQ(host.Run("UTF8", "中"), "&#x4e2d;");
}

TEST(ScriptHostTest, RefusedTextChangesNothing) {
  ScriptHost host;
  ASSERT_TRUE(host.AddCode(source_of("unicode")));
  const std::string ascii = source_of("ASCII");
  const std::string refused[] = {
      "function ASCII(str){ return str; ",                   // syntax error
      ascii.substr(0, ascii.size() - 1),                     // a record cut short
      "function nothing(str){ \r\n  return str;\r\n} \r\n",  // no such procedure
      "",
  };
  // Every refusal is tried on the same host, so the checks below also show that no refused text
  // left a partial procedure behind.
  for (const std::string& code : refused) {
    EXPECT_FALSE(host.AddCode(code)) << code;
  }
  EXPECT_EQ(host.procedures(), std::vector<std::string>{"unicode"});
  EXPECT_EQ(host.Run("unicode", "A"), "&#65;");
  EXPECT_EQ(host.Run("ASCII", "A"), std::nullopt);
}

TEST(ScriptHostTest, CodeIsReadUpToItsFirstZeroByte) {
  ScriptHost host;
  // Bytes after the zero are never parsed, so the trailing text cannot make AddCode fail.
  EXPECT_TRUE(host.AddCode(source_of("ASCII") + std::string(1, '\0') + "garbage"));
  EXPECT_EQ(host.Run("ASCII", "A"), "\\u0041");
}

TEST(ScriptHostTest, EveryProcedureCanBeAddedByItsRecord) {
  ScriptHost host;
  for (const ConversionScript& script : conversion_scripts()) {
    EXPECT_TRUE(host.AddCode(script.source)) << script.name;
  }
  // Re-adding keeps one entry, so equal counts require each registry record to define a procedure
  // under a name no other record uses.
  EXPECT_EQ(host.procedures().size(), conversion_scripts().size());
}

TEST(ScriptHostTest, UnavailableHostRefusesEverything) {
  ScriptHost host = ScriptHost::unavailable();
  EXPECT_FALSE(host.available());
  EXPECT_FALSE(host.AddCode(source_of("ASCII")));
  EXPECT_EQ(host.Run("ASCII", "A"), std::nullopt);
  EXPECT_TRUE(host.procedures().empty());
}

// Each row is run through both overloads of Run: narrow text crossing to
// UTF-16 and back, and UTF-16 text that never leaves UTF-16. The rules are
// the same; only the spelling of invalid input differs (bytes that do not
// form UTF-8, lone surrogates).
struct CrossingCase {
  const char* name;
  std::string procedure;
  std::string argument;
  // std::nullopt means Run gives no text at all, which is not the same as an empty string.
  std::optional<std::string> expected;
  // The UTF-16 spelling of the same case; a lone surrogate stands where the narrow form has a byte
  // that is not UTF-8.
  std::u16string argument16;
  std::optional<std::u16string> expected16;

  friend void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.name; }
};

class CrossingTest : public testing::TestWithParam<CrossingCase> {
 protected:
  // An ASSERT failing in SetUp aborts the test before its body, so every row that runs sees all
  // the procedures.
  void SetUp() override {
    for (const ConversionScript& script : conversion_scripts()) {
      ASSERT_TRUE(host_.AddCode(script.source)) << script.name;
    }
  }
  ScriptHost host_;
};

TEST_P(CrossingTest, RunCrossesNarrowTextBothWays) {
  const CrossingCase& c = GetParam();
  EXPECT_EQ(host_.Run(c.procedure, c.argument), c.expected);
}

TEST_P(CrossingTest, RunOnUtf16AppliesTheSameRules) {
  const CrossingCase& c = GetParam();
  const std::optional<std::u16string> result = host_.Run(c.procedure, c.argument16);
  EXPECT_EQ(result, c.expected16) << (result ? test::dump(*result) : "no text");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrossingTest,
    testing::Values(CrossingCase{"empty_argument_gives_no_text", "ASCII", "", std::nullopt, u"",
                                 std::nullopt},
                    CrossingCase{"argument_ends_at_zero", "unicode", std::string("a\0b", 3),
                                 "&#97;", std::u16string(u"a\0b", 3), u"&#97;"},
                    CrossingCase{"astral_argument_is_two_units", "UTF8", "\xF0\x9F\x98\x80",
                                 "&#xd83d;&#xde00;", u"\U0001F600", u"&#xd83d;&#xde00;"},
                    // Bytes that do not form UTF-8, or lone surrogates: high and low, in
                    // the middle and at the end.
                    CrossingCase{"invalid_argument_becomes_fffd", "ASCII",
                                 "a\xFF"
                                 "b\xC3",
                                 "\\u0061\\ufffd\\u0062\\ufffd",
                                 u"a\xD800"
                                 u"b\xDC00",
                                 u"\\u0061\\ufffd\\u0062\\ufffd"},
                    CrossingCase{"leading_bom_is_a_character", "unicode",
                                 "\xEF\xBB\xBF"
                                 "A",
                                 "&#65279;&#65;", u"\uFEFFA", u"&#65279;&#65;"},
                    CrossingCase{"result_ends_before_its_first_nul", "reconvert", "a\\u0000b", "a",
                                 u"a\\u0000b", u"a"},
                    CrossingCase{"result_cut_to_nothing_is_no_text", "reconvert", "\\u0000",
                                 std::nullopt, u"\\u0000", std::nullopt},
                    CrossingCase{"lone_surrogate_in_result_becomes_fffd", "reconvert", "\\ud800!",
                                 "\xEF\xBF\xBD!", u"\\ud800!", u"\uFFFD!"},
                    CrossingCase{"failed_run_is_no_text", "decodeURL", "%E4%B8", std::nullopt,
                                 u"%E4%B8", std::nullopt}),
    test::row_name);

// The host cuts a result at its first U+0000.
struct HostCase {
  const char* name;
  std::string argument;
  std::optional<std::string> expected;

  friend void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture holds no state; each row builds its own host holding only reconvert.
class ReconvertThroughHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(ReconvertThroughHostTest, RunGivesTheVisibleText) {
  const HostCase& c = GetParam();
  ScriptHost host;
  ASSERT_TRUE(host.AddCode(find_conversion_script("reconvert")->source));
  EXPECT_EQ(host.Run("reconvert", c.argument), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReconvertThroughHostTest,
    testing::Values(HostCase{"nul_escape_alone_is_no_text", "\\u0000", std::nullopt},
                    HostCase{"text_ends_at_nul_escape", "a\\u0000b", "a"},
                    HostCase{"text_ends_at_nul_reference", "a&#0;b", "a"},
                    HostCase{"cjk_and_astral", "\\u4e2d&#x6587;\\ud83d\\ude00",
                             "\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80"},
                    HostCase{"windows_path_survives", "C:\\users\\zhang", "C:\\users\\zhang"},
                    HostCase{"lone_surrogate_becomes_fffd", "\\ud800!", "\xEF\xBF\xBD!"}),
    test::row_name);

class UriThroughHostTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.AddCode(find_conversion_script("encodeURL")->source));
    ASSERT_TRUE(host_.AddCode(find_conversion_script("decodeURL")->source));
  }
  ScriptHost host_;
};

TEST_F(UriThroughHostTest, NulEscapeCutsTheVisibleText) {
  // %00 decodes to U+0000, where the host cuts, so "%00" gives no text and "a%00b" gives only "a".
  // encodeURL escapes each UTF-8 byte of 中, the space and '&' in uppercase hex.
  EXPECT_EQ(host_.Run("decodeURL", "%00"), std::nullopt);
  EXPECT_EQ(host_.Run("decodeURL", "a%00b"), "a");
  EXPECT_EQ(host_.Run("encodeURL", "\xE4\xB8\xAD a&b"), "%E4%B8%AD%20a%26b");
}

// A failed run is no text, and the host carries on as before.
TEST_F(UriThroughHostTest, EveryFailureKindIsNoTextThenTheNextRunWorks) {
  // One input for each failure kind: a bare '%', a non-hex digit, a stray trail byte, a bad lead
  // byte, a cut-short sequence, a bad trail byte, an overlong form, an encoded surrogate, and a
  // value above U+10FFFF.
  const char* failing[] = {"%",         "%G1",    "%80",       "%F8",         "%E4%B8",
                           "%E4%41%AD", "%C0%80", "%ED%A0%80", "%F4%90%80%80"};
  for (const char* input : failing) {
    EXPECT_EQ(host_.Run("decodeURL", input), std::nullopt) << input;
    // The good run after each failure shows that nothing from the failure carries over; '+' comes
    // back as a plus sign, not a space.
    EXPECT_EQ(host_.Run("decodeURL", "%E4%B8%AD+"), "\xE4\xB8\xAD+") << "after " << input;
  }
}

}  // namespace
}  // namespace morvane

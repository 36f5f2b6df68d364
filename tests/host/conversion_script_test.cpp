/*
 * Checks the six conversion script records, each looked up by name with find_conversion_script and
 * run on UTF-16 text through run. It checks the layout of each record's source text. It checks
 * that scripts writing escapes give the same result when run on pieces of a text. It also checks
 * that the escape notation a record names matches what it writes.
 */
#include "conversion_script.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace morvane {
namespace {

TEST(ConversionScriptTest, RecordsAreLaidOutAsTheHostExpects) {
  ASSERT_EQ(conversion_scripts().size(), 6u);
  for (const ConversionScript& script : conversion_scripts()) {
    SCOPED_TRACE(std::string(script.name));
    const std::string_view text = script.source;
    // Each source opens with a function header named after its record, ending in a space and CRLF.
    EXPECT_TRUE(text.starts_with("function " + std::string(script.name) + "(str){ \r\n"));
    EXPECT_EQ(text.find('\0'), std::string_view::npos);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      ASSERT_LT(byte, 0x80) << "non-ASCII byte at " << i;
      // Every LF must follow a CR and every CR must precede an LF, so line breaks are CRLF only.
      if (byte == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
      }
      if (byte == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at " << i;
      }
    }
    // Only reconvert ends without the trailing CRLF.
    EXPECT_TRUE(text.ends_with(script.name == "reconvert" ? "} " : "} \r\n"));
  }
  // Lookup is case-sensitive: ascii is not found, while the next test finds ASCII.
  EXPECT_EQ(find_conversion_script("ascii"), nullptr);
}

// Front ends convert the escape writers slice by slice; that must not change
// the result wherever the text is cut, a surrogate pair included.
TEST(ConversionScriptTest, EscapeWritersGiveTheSameResultInPieces) {
  // The NUL is appended as its own string because a char16_t literal added to a string is read
  // only up to its first NUL. The surrogate pair sits at units 2 and 3, so cut 3 splits it.
  const std::u16string text = u"a\u4e2d\U0001F600\r\n\uffff" + std::u16string(1, u'\0') + u"z";
  for (const ConversionScript& procedure : conversion_scripts()) {
    if (!procedure.escape_notation) continue;
    const ConvertResult whole = procedure.run(text);
    ASSERT_TRUE(whole.ok()) << procedure.name;
    // Cuts run from 0 to the full length, both ends included, where one piece is empty.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      const std::u16string_view view = text;
      EXPECT_EQ(procedure.run(view.substr(0, cut)).text + procedure.run(view.substr(cut)).text,
                whole.text)
          << procedure.name << " cut at " << cut;
    }
  }
}

// The notation a record names is the one it writes: the command line's escape
// options, with none set, must give the record's own result.
TEST(ConversionScriptTest, EscapeNotationIsWhatTheProcedureWrites) {
  const std::u16string text = u"A\u4e2d\U0001F600";
  const struct {
    std::string_view name;
    std::optional<EscapeNotation> notation;
  } expected[] = {
      {"ASCII", EscapeNotation::kUEscape},
      {"unicode", EscapeNotation::kDecimalReference},
      {"UTF8", EscapeNotation::kHexReference},
      {"reconvert", std::nullopt},
      {"encodeURL", std::nullopt},
      {"decodeURL", std::nullopt},
  };
  for (const auto& row : expected) {
    const ConversionScript* procedure = find_conversion_script(row.name);
    ASSERT_NE(procedure, nullptr) << row.name;
    EXPECT_EQ(procedure->escape_notation, row.notation) << row.name;
    // Only records with a notation are compared; the others have no escape form to match.
    if (procedure->escape_notation) {
      EXPECT_EQ(encode_escapes(text, *procedure->escape_notation, {}), procedure->run(text).text)
          << row.name;
    }
  }
}

}  // namespace
}  // namespace morvane

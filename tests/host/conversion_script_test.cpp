#include "conversion_script.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

TEST(ConversionScriptTest, RecordsAreLaidOutAsTheHostExpects) {
  ASSERT_EQ(conversion_scripts().size(), 6u);
  for (const ConversionScript& script : conversion_scripts()) {
    SCOPED_TRACE(std::string(script.name));
    const std::string_view text = script.source;
    EXPECT_TRUE(text.starts_with("function " + std::string(script.name) + "(str){ \r\n"));
    EXPECT_EQ(text.find('\0'), std::string_view::npos);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      ASSERT_LT(byte, 0x80) << "non-ASCII byte at " << i;
      if (byte == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
      }
      if (byte == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at " << i;
      }
    }
    EXPECT_TRUE(text.ends_with(script.name == "reconvert" ? "} " : "} \r\n"));
  }
  EXPECT_EQ(find_conversion_script("ascii"), nullptr);
}

// Front ends convert per-unit procedures slice by slice; that must not change
// the result wherever the text is cut, a surrogate pair included.
TEST(ConversionScriptTest, PerUnitProceduresGiveTheSameResultInPieces) {
  const std::u16string text = u"a\u4e2d\U0001F600\r\n\uffff" + std::u16string(1, u'\0') + u"z";
  for (const ConversionScript& procedure : conversion_scripts()) {
    if (!procedure.per_unit) continue;
    const ConvertResult whole = procedure.run(text);
    ASSERT_TRUE(whole.ok()) << procedure.name;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      const std::u16string_view view = text;
      EXPECT_EQ(procedure.run(view.substr(0, cut)).text + procedure.run(view.substr(cut)).text,
                whole.text)
          << procedure.name << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace morvane

// The clipboard conversion's rules with a reader, a converter and a writer
// standing in for the display: what reaches the writer, and that a failure
// never does.
#include "clipboard_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_notification.h"
#include "x11_selection_owner.h"

namespace morvane {
namespace {

// One table row: the reader's answer, whether the converter fails, the expected status, the single
// text the writer should receive, and the expected error message. An empty message means nothing
// is printed.
struct Case {
  const char* name;
  ClipboardText read;
  // When true, upper_or_fail returns its failure instead of converting.
  bool converter_fails;
  int status;
  std::optional<std::string> written;  // nothing: the writer is never called
  const char* message;                 // on standard error, after "test: "
};

// Test listings name the case instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Stands in for the converter. It uppercases only the ASCII letters a to z. Bytes of multibyte
// UTF-8 are outside that range whether char is signed or not, so "ab中😀" becomes "AB" followed by
// the same four-byte and three-byte sequences.
morvane::ConvertedText upper_or_fail(std::string_view text, bool fails) {
  // This text is the message that the "conversion_fails" case expects on standard error.
  if (fails) return failure("cannot decode %ZZ");
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The display variables set for one test and restored after it; reading
// and writing are stood in, so no display is reached.
class DisplayVariables {
 public:
  // Each variable's previous value is saved before it is changed, so the destructor can put back
  // exactly what the process had, including "unset".
  DisplayVariables(const char* display, const char* wayland_display) {
    set("DISPLAY", display);
    set("WAYLAND_DISPLAY", wayland_display);
  }
  // Restores in the order the variables were saved. The two names differ, so the order does not
  // change the result.
  ~DisplayVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // Copying is deleted so the saved values are restored once, by a single owner, and not a second
  // time by a copy.
  DisplayVariables(const DisplayVariables&) = delete;
  DisplayVariables& operator=(const DisplayVariables&) = delete;

 private:
  void set(const char* name, const char* value) {
    // The value is copied into a std::string before setenv or unsetenv runs, because those calls
    // may overwrite or free the string that getenv returned.
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ClipboardConversion : public testing::TestWithParam<Case> {
  DisplayVariables x11_{":99", nullptr};
};

TEST_P(ClipboardConversion, WritesOnlyAConvertedText) {
  const Case& c = GetParam();
  std::vector<std::string> written;
  ClipboardRequest request;
  request.program = "test";
  request.notice = FailureNotice::kNever;
  // Records every call to the writer and reports success with an empty MaybeFailure.
  request.write = [&](Selection, std::string_view utf8) -> MaybeFailure {
    written.emplace_back(utf8);
    return std::nullopt;
  };
  testing::internal::CaptureStderr();
  const int status = convert_clipboard(
      request, [&](Selection) { return c.read; },
      [&](std::string_view text) { return upper_or_fail(text, c.converter_fails); });
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, c.status);
  if (c.written) {
    EXPECT_EQ(written, std::vector<std::string>{*c.written});
  } else {
    // written.front() is only evaluated when the expectation fails, which means written is not
    // empty, so it never reads an empty vector.
    EXPECT_TRUE(written.empty()) << "wrote " << written.front();
  }
  // A non-empty message is expected with the program name and a newline around it. For example,
  // "no_text" expects "test: the clipboard holds no text\n".
  EXPECT_EQ(message, c.message[0] == '\0' ? "" : "test: " + std::string(c.message) + "\n");
}

// Names each instance after its Case, such as ".../not_utf8". An empty text is reported as no
// text. A reader failure with a reason prints only that reason. The bad-byte position is
// zero-based: in "ab\xFF" the byte 0xFF sits at index 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardConversion,
    testing::Values(Case{"text",
                         {ClipboardState::kText, "ab\xE4\xB8\xAD\xF0\x9F\x98\x80", {}},
                         false,
                         0,
                         "AB\xE4\xB8\xAD\xF0\x9F\x98\x80",
                         ""},
                    Case{"no_text",
                         {ClipboardState::kNoText, {}, {}},
                         false,
                         1,
                         std::nullopt,
                         "the clipboard holds no text"},
                    Case{"empty_text",
                         {ClipboardState::kText, "", {}},
                         false,
                         1,
                         std::nullopt,
                         "the clipboard holds no text"},
                    Case{"read_failed",
                         {ClipboardState::kFailed, {}, {}},
                         false,
                         1,
                         std::nullopt,
                         "cannot read the clipboard"},
                    Case{"read_failed_with_reason",
                         {ClipboardState::kFailed, {}, "the owner went quiet"},
                         false,
                         1,
                         std::nullopt,
                         "the owner went quiet"},
                    Case{"not_utf8",
                         {ClipboardState::kText, "ab\xFF", {}},
                         false,
                         1,
                         std::nullopt,
                         "the text on the clipboard is not UTF-8 (byte 2)"},
                    Case{"conversion_fails",
                         {ClipboardState::kText, "%ZZ", {}},
                         true,
                         1,
                         std::nullopt,
                         "cannot decode %ZZ"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The writer's reason follows the prefix "cannot put the result on the selection: ". The word
// PRIMARY comes from the writer's own text, not from request.selection.
TEST(ClipboardConversionWriter, AWriterFailureIsStatusOneWithItsReason) {
  const DisplayVariables x11(":99", nullptr);
  ClipboardRequest request;
  request.program = "test";
  request.selection = Selection::kPrimary;
  request.notice = FailureNotice::kNever;
  request.write = [](Selection, std::string_view) -> MaybeFailure {
    return failure("another program kept the PRIMARY selection");
  };
  testing::internal::CaptureStderr();
  const int status = convert_clipboard(
      request,
      [](Selection) {
        return ClipboardText{ClipboardState::kText, "x", {}};
      },
      [](std::string_view text) { return ConvertedText(std::string(text)); });
  EXPECT_EQ(status, kClipboardLeftAsItWas);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "test: cannot put the result on the selection: another program kept the PRIMARY "
            "selection\n");
}

// With no display to reach the reader is never asked and the status is 2.
std::string run_without_access() {
  ClipboardRequest request;
  request.program = "test";
  request.notice = FailureNotice::kNever;
  bool read = false;
  bool written = false;
  request.write = [&](Selection, std::string_view) -> MaybeFailure {
    written = true;
    return std::nullopt;
  };
  testing::internal::CaptureStderr();
  const int status = convert_clipboard(
      request,
      [&](Selection) {
        read = true;
        return ClipboardText{ClipboardState::kText, "x", {}};
      },
      [](std::string_view text) { return ConvertedText(std::string(text)); });
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kNoClipboardAccess);
  EXPECT_FALSE(read);
  EXPECT_FALSE(written);
  return message;
}

TEST(NoDisplay, NamesBothVariables) {
  const DisplayVariables none(nullptr, nullptr);
  EXPECT_EQ(run_without_access(), "test: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
}

// Empty values count as unset, giving the same message as when both variables are missing.
TEST(NoDisplay, AnEmptyDisplayIsNone) {
  const DisplayVariables empty("", "");
  EXPECT_EQ(run_without_access(), "test: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
}

TEST(NoDisplay, AWaylandDisplayThatIsNotThere) {
  // With DISPLAY unset, only the Wayland display is tried. The message quotes the exact value that
  // could not be connected to.
  const DisplayVariables gone(nullptr, "/nonexistent/morvane-test-wayland");
  EXPECT_EQ(run_without_access(),
            "test: DISPLAY is not set (no XWayland) and cannot connect to the Wayland display "
            "\"/nonexistent/morvane-test-wayland\"\n");
}

// A result is returned only when the input is valid UTF-8 and every code point is at most U+00FF.
// For example, "\xC3\xA9" becomes the single byte 0xE9.
TEST(Latin1FromUtf8, OnlyWhenEveryCharacterFits) {
  EXPECT_EQ(latin1_from_utf8(""), std::string());
  EXPECT_EQ(latin1_from_utf8("h\xC3\xA9llo \xC3\xBF"), "h\xE9llo \xFF");
  // The embedded NUL survives, so the conversion works on the full length and not up to the first
  // zero byte.
  EXPECT_EQ(latin1_from_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(latin1_from_utf8("\xC4\x80"), std::nullopt);          // U+0100
  EXPECT_EQ(latin1_from_utf8("a\xE4\xB8\xAD"), std::nullopt);     // 中
  EXPECT_EQ(latin1_from_utf8("\xF0\x9F\x98\x80"), std::nullopt);  // an emoji
  // A lone 0xE9 is not valid UTF-8, so it is rejected even though it is already a Latin-1
  // character.
  EXPECT_EQ(latin1_from_utf8("\xE9"), std::nullopt);              // Latin-1, not UTF-8
}

TEST(NotificationMarkup, EscapesWhatAServiceWouldRead) {
  // Only <, > and & are replaced. Multibyte UTF-8 passes through unchanged.
  EXPECT_EQ(escape_notification_markup("a<b>&c</b> \xE4\xB8\xAD"),
            "a&lt;b&gt;&amp;c&lt;/b&gt; \xE4\xB8\xAD");
  EXPECT_EQ(escape_notification_markup("plain"), "plain");
}

}  // namespace
}  // namespace morvane

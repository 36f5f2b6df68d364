// The calls into Windows' own transcoder (MultiByteToWideChar and
// WideCharToMultiByte with CP_UTF8) under the crossing; text_codec_icu.cpp
// makes the same calls into ICU, text_codec.cpp holds the rest. Bad input is
// cut around by hand, so the system only ever sees valid text and every
// Windows (or Wine) gives the same U+FFFD as ICU.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "failure.h"
#include "text_codec.h"
#include "text_transcoder.h"
#include "unicode.h"

namespace morvane::transcode {
namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

[[noreturn]] void fail(const char* call) {
  internal_error(std::string(call) + ": " + last_system_failure().text);
}

// `utf8` is valid UTF-8; `out` has room for one unit per byte.
std::size_t transcode_valid_utf8(std::string_view utf8, char16_t* out) {
  if (utf8.empty()) return 0;
  const int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          reinterpret_cast<wchar_t*>(out), static_cast<int>(utf8.size()));
  if (n <= 0) fail("MultiByteToWideChar");
  return static_cast<std::size_t>(n);
}

// `text` holds no lone surrogate; `out` has room for three bytes per unit.
std::size_t transcode_valid_utf16(std::u16string_view text, char* out) {
  if (text.empty()) return 0;
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()),
                                    static_cast<int>(text.size()), out,
                                    static_cast<int>(text.size() * 3), nullptr, nullptr);
  if (n <= 0) fail("WideCharToMultiByte");
  return static_cast<std::size_t>(n);
}

}  // namespace

std::optional<std::size_t> utf8_to_utf16_strict(std::string_view utf8, char16_t* out) {
  if (find_invalid_utf8(utf8)) return std::nullopt;
  return transcode_valid_utf8(utf8, out);
}

std::size_t utf8_to_utf16_with_replacement(std::string_view utf8, char16_t* out) {
  std::size_t written = 0;
  // Valid runs go to the system; each maximal subpart between them becomes
  // one U+FFFD.
  while (!utf8.empty()) {
    const std::size_t bad = find_invalid_utf8(utf8).value_or(utf8.size());
    written += transcode_valid_utf8(utf8.substr(0, bad), out + written);
    if (bad == utf8.size()) break;
    std::size_t next = bad;
    next_utf8_character(utf8, next);
    out[written++] = unicode::kReplacementCharacter;
    utf8.remove_prefix(next);
  }
  return written;
}

std::size_t utf16_to_utf8_with_replacement(std::u16string_view text, char* out,
                                           std::size_t& replacements) {
  std::size_t written = 0;
  std::size_t run = 0;  // start of the run of units without a lone surrogate
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!unicode::is_surrogate(text[i])) continue;
    if (unicode::is_high_surrogate(text[i]) && i + 1 < text.size() &&
        unicode::is_low_surrogate(text[i + 1])) {
      ++i;
      continue;
    }
    written += transcode_valid_utf16(text.substr(run, i - run), out + written);
    std::copy_n(kReplacementUtf8, 3, out + written);
    written += 3;
    ++replacements;
    run = i + 1;
  }
  written += transcode_valid_utf16(text.substr(run), out + written);
  return written;
}

}  // namespace morvane::transcode

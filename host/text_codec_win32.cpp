// The crossing on Windows' own transcoder (MultiByteToWideChar and
// WideCharToMultiByte with CP_UTF8), with the same contracts as
// text_codec_icu.cpp: one U+FFFD for each maximal subpart of bytes that do not
// form UTF-8 and for each lone surrogate, whichever Windows (or Wine) runs it.
// Invalid input is cut around by hand, so the system only ever sees valid
// text. text_codec.cpp holds what both share.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>

#include "text_codec.h"

namespace morvane {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// The system takes int lengths; larger texts go through in chunks cut at
// character boundaries.
constexpr std::size_t kChunk = std::size_t{1} << 28;

constexpr bool is_lead(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
constexpr bool is_trail(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }
constexpr bool is_utf8_trail(char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80; }

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + " failed (error " + std::to_string(GetLastError()) +
                           ")");
}

// `utf8` is valid UTF-8; `out` has room for one unit per byte.
std::size_t transcode_valid_utf8(std::string_view utf8, char16_t* out) {
  std::size_t written = 0;
  while (!utf8.empty()) {
    std::size_t cut = std::min(utf8.size(), kChunk);
    while (cut < utf8.size() && is_utf8_trail(utf8[cut])) --cut;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(cut), reinterpret_cast<wchar_t*>(out + written),
                                      static_cast<int>(cut));
    if (n <= 0) fail("MultiByteToWideChar");
    written += static_cast<std::size_t>(n);
    utf8.remove_prefix(cut);
  }
  return written;
}

// `text` holds no lone surrogate and at most kChunk units; `out` has room
// for three bytes per unit.
std::size_t transcode_valid_utf16(std::u16string_view text, char* out) {
  if (text.empty()) return 0;
  const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()),
                                    static_cast<int>(text.size()), out,
                                    static_cast<int>(text.size() * 3), nullptr, nullptr);
  if (n <= 0) fail("WideCharToMultiByte");
  return static_cast<std::size_t>(n);
}

}  // namespace

std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {  // ASCII fast path
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (next_utf8_character(bytes, i) == kNotUtf8) return start;
  }
  return std::nullopt;
}

std::optional<std::size_t> convert_utf8_to_utf16_strict_into(std::string_view utf8,
                                                             std::span<char16_t> out) {
  if (out.size() < utf8.size()) throw std::length_error("UTF-16 output buffer too small");
  if (find_invalid_utf8(utf8)) return std::nullopt;
  return transcode_valid_utf8(utf8, out.data());
}

std::optional<std::u16string> convert_utf8_to_utf16_strict(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');  // never more units than bytes
  const std::optional<std::size_t> n = convert_utf8_to_utf16_strict_into(utf8, out);
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

std::u16string convert_utf8_to_utf16_with_replacement(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');
  std::size_t written = 0;
  // Valid runs go to the system; each maximal subpart between them becomes
  // one U+FFFD.
  while (!utf8.empty()) {
    const std::size_t bad = find_invalid_utf8(utf8).value_or(utf8.size());
    written += transcode_valid_utf8(utf8.substr(0, bad), out.data() + written);
    if (bad == utf8.size()) break;
    std::size_t next = bad;
    next_utf8_character(utf8, next);
    out[written++] = kReplacement;
    utf8.remove_prefix(next);
  }
  out.resize(written);
  return out;
}

std::size_t convert_utf16_to_utf8_with_replacement_into(std::u16string_view text,
                                                        std::span<char> out,
                                                        std::size_t& replacements) {
  if (text.size() > kChunk || out.size() < text.size() * 3) {
    throw std::length_error("UTF-8 output buffer too small");
  }
  std::size_t written = 0;
  std::size_t run = 0;  // start of the run of units without a lone surrogate
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_lead(text[i]) && i + 1 < text.size() && is_trail(text[i + 1])) {
      ++i;
      continue;
    }
    if (!is_lead(text[i]) && !is_trail(text[i])) continue;
    written += transcode_valid_utf16(text.substr(run, i - run), out.data() + written);
    std::copy_n(kReplacementUtf8, 3, out.data() + written);
    written += 3;
    ++replacements;
    run = i + 1;
  }
  written += transcode_valid_utf16(text.substr(run), out.data() + written);
  return written;
}

}  // namespace morvane

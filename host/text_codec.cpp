// The parts of the crossing that need no transcoder: UTF-16 checks and
// repairs, the cut at the first zero and the whole-text UTF-8 output in
// chunks (UTF-8 is decoded by convert/utf8.h). The transcoding itself is in
// text_codec_icu.cpp (Linux) or text_codec_win32.cpp (Windows).
#include "text_codec.h"

#include <algorithm>
#include <cstdint>

namespace morvane {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The _into forms take at most this many units at a time.
constexpr std::size_t kChunk = std::size_t{1} << 28;

constexpr bool is_surrogate(char16_t unit) {
  return (unit & 0xF800) == 0xD800;
}
constexpr bool is_lead(char16_t unit) {
  return (unit & 0xFC00) == 0xD800;
}
constexpr bool is_trail(char16_t unit) {
  return (unit & 0xFC00) == 0xDC00;
}

std::size_t append_utf16_to_utf8(std::u16string_view text, std::string& out) {
  const std::size_t base = out.size();
  // Three bytes per unit covers every case: a pair of four bytes is two units.
  out.resize(base + text.size() * 3);
  std::size_t replacements = 0;
  const std::size_t written = convert_utf16_to_utf8_with_replacement_into(
      text, std::span<char>(out).subspan(base), replacements);
  out.resize(base + written);
  return replacements;
}

// The length of the prefix of `text` with no U+0000 and no surrogate at all,
// found block by block: the common text has neither, and a block test
// without an early exit runs several units at a time.
std::size_t plain_prefix(std::u16string_view text) {
  constexpr std::size_t kBlock = 32;
  std::size_t i = 0;
  for (; i + kBlock <= text.size(); i += kBlock) {
    bool special = false;
    for (std::size_t j = 0; j < kBlock; ++j) {
      const char16_t unit = text[i + j];
      special |= unit == 0 || is_surrogate(unit);
    }
    if (special) break;
  }
  return i;
}

}  // namespace

Utf8Output convert_utf16_to_utf8_with_replacement(std::u16string_view text) {
  Utf8Output out;
  out.text.reserve(text.size());
  while (!text.empty()) {
    std::size_t cut = std::min(text.size(), kChunk);
    if (cut < text.size() && is_lead(text[cut - 1])) --cut;  // keep a pair together
    out.replacements += append_utf16_to_utf8(text.substr(0, cut), out.text);
    text.remove_prefix(cut);
  }
  return out;
}

std::u16string convert_utf8_to_utf16_up_to_zero_with_replacement(std::string_view narrow) {
  return convert_utf8_to_utf16_with_replacement(narrow.substr(0, narrow.find('\0')));
}

std::string convert_utf16_to_utf8_up_to_zero_with_replacement(std::u16string_view text) {
  return convert_utf16_to_utf8_with_replacement(text.substr(0, text.find(u'\0'))).text;
}

bool is_utf16_without_zero_or_lone_surrogate(std::u16string_view text) {
  for (std::size_t i = plain_prefix(text); i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == 0) return false;
    if (!is_surrogate(unit)) continue;
    if (!is_lead(unit) || i + 1 == text.size() || !is_trail(text[i + 1])) return false;
    ++i;
  }
  return true;
}

void make_utf16_up_to_zero_with_replacement(std::u16string& text) {
  const std::size_t plain = plain_prefix(text);
  if (const std::size_t zero = text.find(u'\0', plain); zero != std::u16string::npos) {
    text.resize(zero);
  }
  for (std::size_t i = plain; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (!is_surrogate(unit)) continue;
    if (is_lead(unit) && i + 1 < text.size() && is_trail(text[i + 1])) {
      ++i;
    } else {
      text[i] = kReplacement;
    }
  }
}

}  // namespace morvane

// The crossing itself: validation, cuts at character boundaries, plain
// ASCII copied as it stands, UTF-16 checks and repairs, the cut at the first
// zero (UTF-8 is decoded by convert/utf8.h). Only the transcoding of what
// remains calls the platform (text_transcoder.h).
#include "text_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "failure.h"
#include "text_transcoder.h"
#include "unicode.h"

namespace morvane {
namespace {

using transcode::kMaxTranscode;

constexpr bool is_utf8_trail(char byte) {
  return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

// The length of a first slice of `utf8` of at most `limit` bytes that does
// not cut a well-formed character; a character has at most three trail bytes.
std::size_t cut_utf8(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return utf8.size();
  std::size_t cut = limit;
  for (int back = 0; back < 3 && is_utf8_trail(utf8[cut]); ++back) --cut;
  return cut;
}

// The same for UTF-16: a pair stays together.
std::size_t cut_utf16(std::u16string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  return unicode::is_high_surrogate(text[limit - 1]) ? limit - 1 : limit;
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
      special |= unit == 0 || unicode::is_surrogate(unit);
    }
    if (special) break;
  }
  return i;
}

}  // namespace

std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // ASCII, eight bytes at a time.
    std::uint64_t word = 0;
    if (i + sizeof word <= bytes.size() &&
        (std::memcpy(&word, bytes.data() + i, sizeof word), (word & 0x8080808080808080U) == 0)) {
      i += sizeof word;
      continue;
    }
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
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
  if (out.size() < utf8.size()) {
    internal_error("convert_utf8_to_utf16_strict_into: fewer units than bytes");
  }
  // Blocks of ASCII are widened as they stand (a copy: escaped text is all
  // ASCII); every run between them goes to the transcoder. A block of ASCII
  // starts on a character boundary, so each run does too.
  constexpr std::size_t kBlock = 64;
  const auto is_ascii_block = [&utf8](std::size_t at) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < kBlock; i += sizeof any) {
      std::uint64_t word = 0;
      std::memcpy(&word, utf8.data() + at + i, sizeof word);
      any |= word;
    }
    return (any & 0x8080808080808080U) == 0;
  };
  std::size_t in = 0;
  std::size_t written = 0;
  while (in < utf8.size()) {
    if (utf8.size() - in >= kBlock && is_ascii_block(in)) {
      for (std::size_t i = 0; i < kBlock; ++i)
        out[written + i] = static_cast<unsigned char>(utf8[in + i]);
      in += kBlock;
      written += kBlock;
      continue;
    }
    std::size_t end = in + kBlock;
    while (end + kBlock <= utf8.size() && !is_ascii_block(end)) end += kBlock;
    if (utf8.size() - std::min(end, utf8.size()) < kBlock) end = utf8.size();
    const std::size_t cut = in + cut_utf8(utf8.substr(in, end - in), kMaxTranscode);
    const std::optional<std::size_t> length =
        transcode::utf8_to_utf16_strict(utf8.substr(in, cut - in), out.data() + written);
    if (!length) return std::nullopt;
    in = cut;
    written += *length;
  }
  return written;
}

std::optional<std::u16string> convert_utf8_to_utf16_strict(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');  // never more units than bytes
  const std::optional<std::size_t> length = convert_utf8_to_utf16_strict_into(utf8, out);
  if (!length) return std::nullopt;
  out.resize(*length);
  return out;
}

std::u16string convert_utf8_to_utf16_with_replacement(std::string_view utf8) {
  std::u16string out(utf8.size(), u'\0');
  std::size_t written = 0;
  while (!utf8.empty()) {
    const std::size_t cut = cut_utf8(utf8, kMaxTranscode);
    written += transcode::utf8_to_utf16_with_replacement(utf8.substr(0, cut), out.data() + written);
    utf8.remove_prefix(cut);
  }
  out.resize(written);
  return out;
}

std::size_t convert_utf16_to_utf8_with_replacement_into(std::u16string_view text,
                                                        std::span<char> out,
                                                        std::size_t& replacements) {
  if (out.size() / 3 < text.size()) {
    internal_error("convert_utf16_to_utf8_with_replacement_into: fewer than 3 bytes per unit");
  }
  // An ASCII prefix is copied block by block (the escapes are all ASCII);
  // the transcoder takes whatever follows it.
  constexpr std::size_t kBlock = 16;
  std::size_t written = 0;
  while (written + kBlock <= text.size()) {
    char16_t any = 0;
    for (std::size_t i = 0; i < kBlock; ++i) any |= text[written + i];
    if (any >= 0x80) break;
    for (std::size_t i = 0; i < kBlock; ++i)
      out[written + i] = static_cast<char>(text[written + i]);
    written += kBlock;
  }
  text.remove_prefix(written);
  while (!text.empty()) {
    const std::size_t cut = cut_utf16(text, kMaxTranscode);
    written += transcode::utf16_to_utf8_with_replacement(text.substr(0, cut), out.data() + written,
                                                         replacements);
    text.remove_prefix(cut);
  }
  return written;
}

Utf8Output convert_utf16_to_utf8_with_replacement(std::u16string_view text) {
  Utf8Output out;
  // Three bytes per unit covers every case: a pair of four bytes is two units.
  out.text.resize(text.size() * 3);
  out.text.resize(convert_utf16_to_utf8_with_replacement_into(text, out.text, out.replacements));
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
    if (!unicode::is_surrogate(unit)) continue;
    if (!unicode::is_high_surrogate(unit) || i + 1 == text.size() ||
        !unicode::is_low_surrogate(text[i + 1])) {
      return false;
    }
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
    if (!unicode::is_surrogate(unit)) continue;
    if (unicode::is_high_surrogate(unit) && i + 1 < text.size() &&
        unicode::is_low_surrogate(text[i + 1])) {
      ++i;
    } else {
      text[i] = unicode::kReplacementCharacter;
    }
  }
}

}  // namespace morvane

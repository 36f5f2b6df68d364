// The crossing on ICU, for Linux; text_codec_win32.cpp is the same on
// Windows, text_codec.cpp what both share.
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "text_codec.h"

namespace morvane {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// ICU takes int32_t lengths; larger inputs go through in chunks cut at
// character boundaries.
constexpr std::size_t kChunk = std::size_t{1} << 28;

// `strict`: fail on bytes that do not form UTF-8 instead of replacing them.
bool append_utf8_to_utf16(std::string_view utf8, std::u16string& out, bool strict) {
  const std::size_t base = out.size();
  // UTF-16 never needs more units than UTF-8 has bytes.
  out.resize(base + utf8.size());
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  const auto capacity = static_cast<int32_t>(utf8.size());
  if (strict) {
    u_strFromUTF8(out.data() + base, capacity, &written, utf8.data(), capacity, &status);
    if (status == U_INVALID_CHAR_FOUND) return false;
  } else {
    u_strFromUTF8WithSub(out.data() + base, capacity, &written, utf8.data(), capacity, kReplacement,
                         nullptr, &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error("UTF-8 to UTF-16 conversion failed");
  out.resize(base + static_cast<std::size_t>(written));
  return true;
}

std::optional<std::u16string> convert_utf8_in_chunks(std::string_view utf8, bool strict) {
  std::u16string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    std::size_t cut = std::min(utf8.size(), kChunk);
    // Back up to a lead byte so that no character straddles two chunks; a
    // character has at most three trail bytes.
    for (int back = 0;
         back < 3 && cut < utf8.size() && U8_IS_TRAIL(static_cast<uint8_t>(utf8[cut])); ++back) {
      --cut;
    }
    if (!append_utf8_to_utf16(utf8.substr(0, cut), out, strict)) return std::nullopt;
    utf8.remove_prefix(cut);
  }
  return out;
}

}  // namespace

std::size_t convert_utf16_to_utf8_with_replacement_into(std::u16string_view text,
                                                        std::span<char> out,
                                                        std::size_t& replacements) {
  if (text.size() > kChunk || out.size() < text.size() * 3) {
    throw std::length_error("UTF-8 output buffer too small");
  }
  // An ASCII prefix is copied block by block (the escapes are all ASCII);
  // ICU transcodes whatever follows it.
  constexpr std::size_t kBlock = 16;
  std::size_t ascii = 0;
  while (ascii + kBlock <= text.size()) {
    char16_t any = 0;
    for (std::size_t i = 0; i < kBlock; ++i) any |= text[ascii + i];
    if (any >= 0x80) break;
    for (std::size_t i = 0; i < kBlock; ++i) out[ascii + i] = static_cast<char>(text[ascii + i]);
    ascii += kBlock;
  }
  const std::u16string_view rest = text.substr(ascii);
  int32_t written = 0;
  int32_t substitutions = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data() + ascii, static_cast<int32_t>(rest.size() * 3), &written,
                     rest.data(), static_cast<int32_t>(rest.size()), kReplacement, &substitutions,
                     &status);
  if (U_FAILURE(status)) throw std::runtime_error("UTF-16 to UTF-8 conversion failed");
  replacements += static_cast<std::size_t>(substitutions);
  return ascii + static_cast<std::size_t>(written);
}

std::u16string convert_utf8_to_utf16_with_replacement(std::string_view utf8) {
  return *convert_utf8_in_chunks(utf8, false);
}

std::optional<std::u16string> convert_utf8_to_utf16_strict(std::string_view utf8) {
  return convert_utf8_in_chunks(utf8, true);
}

std::optional<std::size_t> convert_utf8_to_utf16_strict_into(std::string_view utf8,
                                                             std::span<char16_t> out) {
  if (utf8.size() > INT32_MAX || out.size() < utf8.size()) {
    throw std::length_error("UTF-16 output buffer too small");
  }
  // Blocks of ASCII are widened as they stand (a copy: escaped text is all
  // ASCII); every run between them goes to ICU in one call. A block of ASCII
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
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.data() + written, static_cast<int32_t>(end - in), &length, utf8.data() + in,
                  static_cast<int32_t>(end - in), &status);
    if (U_FAILURE(status)) return std::nullopt;
    in = end;
    written += static_cast<std::size_t>(length);
  }
  return written;
}

std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::size_t length = bytes.size();
  std::size_t i = 0;
  while (i < length) {
    // ASCII fast path, eight bytes at a time.
    std::uint64_t word = 0;
    if (i + sizeof word <= length &&
        (std::memcpy(&word, s + i, sizeof word), (word & 0x8080808080808080u) == 0)) {
      i += sizeof word;
      continue;
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    UChar32 c;
    // U8_NEXT takes a signed length; walk long inputs in windows.
    const std::size_t window = std::min<std::size_t>(length - start, INT32_MAX);
    int32_t offset = 0;
    U8_NEXT(s + start, offset, static_cast<int32_t>(window), c);
    if (c < 0) return start;
    i = start + static_cast<std::size_t>(offset);
  }
  return std::nullopt;
}

}  // namespace morvane

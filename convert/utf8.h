// UTF-8 read one character at a time, standard library only: the byte forms
// of the procedures and the crossing on every platform decode with this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane {

inline constexpr char32_t kNotUtf8 = static_cast<char32_t>(-1);

// The character that starts at byte `offset` of `bytes` (offset < size), and
// `offset` moved past it. Bytes that do not form UTF-8 give kNotUtf8, and
// `offset` moves past the longest start of a well-formed sequence they hold,
// at least one byte (Unicode's "maximal subpart").
inline char32_t next_utf8_character(std::string_view bytes, std::size_t& offset) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(offset++);
  if (lead < 0x80) return lead;
  std::size_t trail_count = 0;
  char32_t c = 0;
  // The range of the first trail byte, which rules out overlong forms,
  // encoded surrogates and values above U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_count = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_count = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_count = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kNotUtf8;
  }
  for (std::size_t i = 0; i < trail_count; ++i) {
    if (offset == bytes.size()) return kNotUtf8;
    const std::uint8_t trail = byte(offset);
    if (trail < low || trail > high) return kNotUtf8;
    low = 0x80;
    high = 0xBF;
    c = (c << 6) | (trail & 0x3F);
    ++offset;
  }
  return c;
}

// Writes the UTF-8 of a code point (at most four bytes); returns the end.
inline char* write_utf8(char32_t c, char* out) {
  const auto byte = [](std::uint32_t b) { return static_cast<char>(b); };
  if (c < 0x80) {
    *out++ = byte(c);
  } else if (c < 0x800) {
    *out++ = byte(0xC0 | c >> 6);
    *out++ = byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = byte(0xE0 | c >> 12);
    *out++ = byte(0x80 | (c >> 6 & 0x3F));
    *out++ = byte(0x80 | (c & 0x3F));
  } else {
    *out++ = byte(0xF0 | c >> 18);
    *out++ = byte(0x80 | (c >> 12 & 0x3F));
    *out++ = byte(0x80 | (c >> 6 & 0x3F));
    *out++ = byte(0x80 | (c & 0x3F));
  }
  return out;
}

// Where `bytes[0, size)` stops holding whole characters: a lead byte near the
// end whose sequence has not fully arrived waits for the next piece. Anything
// malformed is left in place for the strict check to refuse.
inline std::size_t whole_characters(const char* bytes, std::size_t size) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
    const auto byte = static_cast<std::uint8_t>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a trail byte
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

}  // namespace morvane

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
  // The low six bits of the next byte when it is a trail byte, which is
  // consumed; otherwise -1.
  const auto trail = [&]() -> int {
    if (offset == bytes.size()) return -1;
    const auto bits = static_cast<std::uint8_t>(byte(offset) - 0x80);
    if (bits > 0x3F) return -1;
    ++offset;
    return bits;
  };
  const std::uint8_t lead = byte(offset++);
  if (lead < 0x80) return lead;
  if (lead < 0xC2) return kNotUtf8;
  if (lead < 0xE0) {
    const int t1 = trail();
    if (t1 < 0) return kNotUtf8;
    return static_cast<char32_t>(((lead & 0x1F) << 6) | t1);
  }
  // The first trail byte has a narrower range after E0 and ED, and after F0
  // and F4, which rules out overlong forms, encoded surrogates and values
  // above U+10FFFF. For three bytes: which of the rows 80..9F (bit 4) and
  // A0..BF (bit 5) it may come from, by the lead's low four bits.
  constexpr std::uint8_t kFirstOfThree[16] = {0x20, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30,
                                              0x30, 0x30, 0x30, 0x30, 0x30, 0x10, 0x30, 0x30};
  if (offset == bytes.size()) return kNotUtf8;
  const std::uint8_t first = byte(offset);
  if (lead < 0xF0) {
    if ((kFirstOfThree[lead & 0x0F] & (1 << (first >> 5))) == 0) return kNotUtf8;
    ++offset;
    const int t2 = trail();
    if (t2 < 0) return kNotUtf8;
    return static_cast<char32_t>(((lead & 0x0F) << 12) | ((first & 0x3F) << 6) | t2);
  }
  if (lead > 0xF4 || (first & 0xC0) != 0x80 || (lead == 0xF0 && first < 0x90) ||
      (lead == 0xF4 && first > 0x8F))
    return kNotUtf8;
  ++offset;
  const int t2 = trail();
  if (t2 < 0) return kNotUtf8;
  const int t3 = trail();
  if (t3 < 0) return kNotUtf8;
  return static_cast<char32_t>(((lead & 0x07) << 18) | ((first & 0x3F) << 12) | (t2 << 6) | t3);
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

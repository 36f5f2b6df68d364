// Unicode arithmetic on code units and code points, in one place: every
// surrogate test, pairing, split and hex digit value elsewhere goes through
// these. The tests take any code unit or code point as a 32-bit value, so one
// function serves char16_t units and decoded numbers alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

namespace morvane::unicode {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;
inline constexpr char32_t kFirstSupplementary = 0x10000;

inline constexpr char32_t kFirstHighSurrogate = 0xD800;
inline constexpr char32_t kFirstLowSurrogate = 0xDC00;
inline constexpr char32_t kLastSurrogate = 0xDFFF;

// Any of U+D800..U+DFFF.
constexpr bool is_surrogate(std::uint32_t c) {
  return (c & 0xFFFFF800u) == kFirstHighSurrogate;
}
// U+D800..U+DBFF: the first unit of a pair.
constexpr bool is_high_surrogate(std::uint32_t c) {
  return (c & 0xFFFFFC00u) == kFirstHighSurrogate;
}
// U+DC00..U+DFFF: the second unit of a pair.
constexpr bool is_low_surrogate(std::uint32_t c) {
  return (c & 0xFFFFFC00u) == kFirstLowSurrogate;
}

// The code point of a high and a low surrogate.
constexpr char32_t join_surrogates(std::uint32_t high, std::uint32_t low) {
  return kFirstSupplementary + ((high - kFirstHighSurrogate) << 10) + (low - kFirstLowSurrogate);
}
// The two units of a code point from U+10000 to U+10FFFF.
constexpr char16_t high_surrogate_of(char32_t code_point) {
  return static_cast<char16_t>(kFirstHighSurrogate + ((code_point - kFirstSupplementary) >> 10));
}
constexpr char16_t low_surrogate_of(char32_t code_point) {
  return static_cast<char16_t>(kFirstLowSurrogate | (code_point & 0x3FF));
}

// A code point that UTF-16 and UTF-8 can carry: not a surrogate, at most U+10FFFF.
constexpr bool is_scalar_value(std::uint32_t c) {
  return c <= kMaxCodePoint && !is_surrogate(c);
}

// Appends one code point as one unit or a surrogate pair; the caller checks
// that it is at most U+10FFFF (a lone surrogate is appended as it stands).
inline void append_code_point(std::u16string& out, char32_t code_point) {
  if (code_point < kFirstSupplementary) {
    out += static_cast<char16_t>(code_point);
  } else {
    out += high_surrogate_of(code_point);
    out += low_surrogate_of(code_point);
  }
}
// The same into a buffer with room for two units; returns the end.
constexpr char16_t* write_code_point(char32_t code_point, char16_t* out) {
  if (code_point < kFirstSupplementary) {
    *out++ = static_cast<char16_t>(code_point);
  } else {
    *out++ = high_surrogate_of(code_point);
    *out++ = low_surrogate_of(code_point);
  }
  return out;
}

// The value of a hexadecimal digit of either case, or -1.
constexpr int hex_digit_value(std::uint32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}
constexpr int decimal_digit_value(std::uint32_t c) {
  return c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1;
}

// Each byte's hex digit value, 0xFF for a byte that is none: a loop over
// several digits ORs their values and tests once.
inline constexpr auto kHexDigitValues = [] {
  std::array<std::uint8_t, 256> values{};
  for (std::uint32_t c = 0; c < values.size(); ++c) {
    const int value = hex_digit_value(c);
    values[c] = value < 0 ? 0xFF : static_cast<std::uint8_t>(value);
  }
  return values;
}();
// The same for any code unit or byte: 0xFF for what is no hex digit.
constexpr std::uint32_t hex_digit_bits(std::uint32_t c) {
  return c < kHexDigitValues.size() ? kHexDigitValues[c] : 0xFFu;
}

// The value of the four hex digits at `s` (bytes or code units), or a value
// above 0xFFFF when any of them is none: an escape decided at once.
template <class Char>
constexpr std::uint32_t four_hex_digits(const Char* s) {
  std::uint32_t value = 0;
  std::uint32_t bad = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t digit = hex_digit_bits(static_cast<std::make_unsigned_t<Char>>(s[i]));
    bad |= digit & 0xF0;
    value = value * 16 + (digit & 0x0F);
  }
  return bad == 0 ? value : 0x10000;
}

}  // namespace morvane::unicode

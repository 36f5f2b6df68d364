// One escape per UTF-16 code unit as ASCII bytes, for loops that find the
// units themselves (from UTF-16 here, straight from UTF-8 in the host). Each
// writer may store up to kMaxEscapeBytes at `out` and returns the end of the
// escape.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "escape_encoders.h"

namespace morvane {

// Two lower-case hex digits per byte: a unit's four are two copies.
inline constexpr auto kHexPairs = [] {
  std::array<std::array<char, 2>, 256> pairs{};
  constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t byte = 0; byte < 256; ++byte)
    pairs[byte] = {kDigits[byte >> 4], kDigits[byte & 0xF]};
  return pairs;
}();

// Branch-free: CJK and ASCII alternate unpredictably in real text.
inline std::size_t decimal_width(char16_t unit) {
  return std::size_t{1} + (unit >= 10) + (unit >= 100) + (unit >= 1000) + (unit >= 10000);
}

// Every decimal reference as bytes, "&#0;" to "&#65535;", padded to eight
// (512 KiB, built on first use).
struct DecimalReferenceBytes {
  std::array<char, kMaxEscapeBytes> escape[65536];
  DecimalReferenceBytes();
};
const DecimalReferenceBytes& decimal_reference_bytes();

inline void write_hex4_digits(char16_t unit, char* out) {
  std::memcpy(out, kHexPairs[unit >> 8].data(), 2);
  std::memcpy(out + 2, kHexPairs[unit & 0xFF].data(), 2);
}

// "\u4e2d"
struct UEscapeWriter {
  char* operator()(char16_t unit, char* out) const {
    std::memcpy(out, "\\u", 2);
    write_hex4_digits(unit, out + 2);
    return out + 6;
  }
};

// "&#x4e2d;"
struct HexReferenceWriter {
  char* operator()(char16_t unit, char* out) const {
    std::memcpy(out, "&#x", 3);
    write_hex4_digits(unit, out + 3);
    out[7] = ';';
    return out + 8;
  }
};

// "&#20013;": the whole padded entry is copied and the write moves on by its
// length, so the next escape overwrites the padding.
struct DecimalReferenceWriter {
  const DecimalReferenceBytes& table = decimal_reference_bytes();

  char* operator()(char16_t unit, char* out) const {
    std::memcpy(out, table.escape[unit].data(), kMaxEscapeBytes);
    return out + 3 + decimal_width(unit);
  }
};

}  // namespace morvane

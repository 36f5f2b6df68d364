// The escape encoders' one writer: the shape of each escape ("\u4e2d" and
// "\u{1f600}", "&#20013;", "&#x4e2d;" and "&#x1f600;") is known here only.
// It writes bytes or UTF-16 units alike, from UTF-16 units or straight from
// UTF-8, with or without the command line's options.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "escape_options.h"
#include "unicode.h"
#include "utf8.h"

namespace morvane::escapes {

// Output units per input unit (or byte) at most: a unit's escape is at most
// eight ("&#65535;"), a code point's at most ten ("\u{10ffff}") for two units
// or four bytes. Each escape is stored as a whole word, so a writer may store
// up to kOverhang units past the end of what it wrote.
inline constexpr std::size_t kMaxPerUnit = 8;
inline constexpr std::size_t kOverhang = 8;
constexpr std::size_t room_for(std::size_t units) {
  return units * kMaxPerUnit + kOverhang;
}

// What is written around the digits, for a code unit and for a code point.
struct Shape {
  std::string_view prefix;
  std::string_view suffix;
  std::string_view code_point_prefix;
  std::string_view code_point_suffix;
  bool decimal;  // else hexadecimal: four digits for a unit, the fewest for a code point
};

template <EscapeNotation kNotation>
inline constexpr Shape kShape = [] {
  if constexpr (kNotation == EscapeNotation::kUEscape) {
    return Shape{"\\u", "", "\\u{", "}", false};
  } else if constexpr (kNotation == EscapeNotation::kDecimalReference) {
    return Shape{"&#", ";", "&#", ";", true};
  } else {
    return Shape{"&#x", ";", "&#x", ";", false};
  }
}();

// An escape of at most eight units packed into a word, first unit lowest:
// one store writes it whole.
static_assert(std::endian::native == std::endian::little, "escapes are packed first unit lowest");
struct Packed {
  std::uint64_t units;
  std::size_t length;
};

constexpr std::uint64_t pack(std::string_view text) {
  std::uint64_t word = 0;
  for (std::size_t i = text.size(); i-- > 0;) word = word << 8 | static_cast<std::uint8_t>(text[i]);
  return word;
}

// The two hexadecimal digits of every byte, packed; in either case.
using HexPairs = std::array<std::uint16_t, 256>;
constexpr HexPairs hex_pairs(const char (&digits)[17]) {
  HexPairs pairs{};
  for (std::size_t byte = 0; byte < pairs.size(); ++byte) {
    pairs[byte] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(digits[byte >> 4]) |
                                             static_cast<std::uint8_t>(digits[byte & 0xF]) << 8);
  }
  return pairs;
}
inline constexpr HexPairs kLowerHexPairs = hex_pairs("0123456789abcdef");
inline constexpr HexPairs kUpperHexPairs = hex_pairs("0123456789ABCDEF");

// "00" to "99", packed.
inline constexpr auto kDecimalPairs = [] {
  std::array<std::uint16_t, 100> pairs{};
  for (std::uint32_t n = 0; n < pairs.size(); ++n)
    pairs[n] = static_cast<std::uint16_t>(('0' + n / 10) | ('0' + n % 10) << 8);
  return pairs;
}();

// Branch-free: CJK and ASCII alternate unpredictably in real text.
constexpr std::size_t decimal_width(std::uint32_t unit) {
  return std::size_t{1} + (unit >= 10) + (unit >= 100) + (unit >= 1000) + (unit >= 10000);
}

// The escape of one code unit, made in registers from the small digit tables.
// Decimal references are looked up instead, in a table made from this.
template <EscapeNotation kNotation>
constexpr Packed unit_escape(char16_t unit, const HexPairs& hex) {
  constexpr Shape kS = kShape<kNotation>;
  constexpr std::size_t kPrefix = kS.prefix.size();
  std::uint64_t digits = 0;
  std::size_t width = 4;
  if constexpr (kS.decimal) {
    const std::uint32_t first = unit / 10000;
    const std::uint32_t rest = unit - first * 10000;
    const std::uint32_t middle = rest / 100;
    digits = ('0' + first) | std::uint64_t{kDecimalPairs[middle]} << 8 |
             std::uint64_t{kDecimalPairs[rest - middle * 100]} << 24;
    width = decimal_width(unit);
    digits >>= 8 * (5 - width);  // the leading zeros out
  } else {
    digits = hex[unit >> 8] | std::uint64_t{hex[unit & 0xFF]} << 16;
  }
  return {pack(kS.prefix) | digits << 8 * kPrefix | pack(kS.suffix) << 8 * (kPrefix + width),
          kPrefix + width + kS.suffix.size()};
}

// The escape of a code point of two units, written digit by digit: rare.
template <EscapeNotation kNotation>
std::size_t code_point_escape(char32_t code_point, bool upper, char (&out)[16]) {
  constexpr Shape kS = kShape<kNotation>;
  std::size_t n = 0;
  for (const char c : kS.code_point_prefix) out[n++] = c;
  const std::uint32_t base = kS.decimal ? 10 : 16;
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[8];
  std::size_t count = 0;
  for (std::uint32_t value = code_point; value != 0 || count == 0; value /= base)
    reversed[count++] = digits[value % base];
  while (count > 0) out[n++] = reversed[--count];
  for (const char c : kS.code_point_suffix) out[n++] = c;
  return n;
}

// Stores an escape as bytes or as UTF-16 units.
template <class Char>
inline Char* put(const Packed& escape, Char* out) {
  if constexpr (sizeof(Char) == 1) {
    std::memcpy(out, &escape.units, sizeof escape.units);
  } else {
#ifdef __SSE2__
    // Every byte widened to a unit at once.
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(escape.units));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
    Char wide[8];
    for (std::size_t i = 0; i < 8; ++i) wide[i] = static_cast<Char>(escape.units >> 8 * i & 0xFF);
    std::memcpy(out, wide, sizeof wide);
#endif
  }
  return out + escape.length;
}

// Every unit's decimal reference, made once by unit_escape on first use
// (512 KiB, well under a millisecond): in mixed text one look-up costs less
// than the divisions.
struct DecimalReferences {
  std::array<std::uint64_t, 65536> units;
  DecimalReferences() {
    for (std::uint32_t unit = 0; unit < units.size(); ++unit) {
      units[unit] = unit_escape<EscapeNotation::kDecimalReference>(static_cast<char16_t>(unit),
                                                                   kLowerHexPairs)
                        .units;
    }
  }
};
inline const DecimalReferences& decimal_references() {
  static const DecimalReferences table;
  return table;
}

template <EscapeNotation kNotation>
class Writer {
 public:
  explicit Writer(const EscapeOptions& options)
      : hex_(options.upper ? &kUpperHexPairs : &kLowerHexPairs), options_(options) {}

  [[nodiscard]] const EscapeOptions& options() const { return options_; }

  // Escapes the units `s[0, size)` into `out`, which has room_for(size);
  // the caller keeps a high surrogate that a later piece may pair.
  template <class Char>
  Char* write(const char16_t* s, std::size_t size, Char* out) const {
    if (size == 0) return out;
    const Units unit = units();
    if (!options_.only_non_ascii && !options_.code_points) {
      for (std::size_t i = 0; i < size; ++i) out = unit(s[i], out);
      return out;
    }
    for (std::size_t i = 0; i < size; ++i) {
      const char16_t c = s[i];
      if (c < 0x80 && options_.only_non_ascii) {
        *out++ = static_cast<Char>(c);
      } else if (options_.code_points && unicode::is_high_surrogate(c) && i + 1 < size &&
                 unicode::is_low_surrogate(s[i + 1])) {
        out = code_point(unicode::join_surrogates(c, s[++i]), out);
      } else {
        out = unit(c, out);
      }
    }
    return out;
  }

  // Escapes the whole characters of UTF-8 in `bytes` into `out`, which has
  // room_for(bytes.size()); nothing when a sequence is malformed, and `bad`
  // says where it starts.
  char* write_utf8(std::string_view bytes, char* out, std::size_t& bad) const {
    if (bytes.empty()) return out;
    return options_.only_non_ascii ? write_characters<true>(bytes, out, bad)
                                   : write_characters<false>(bytes, out, bad);
  }

 private:
  struct Tables {
    const HexPairs* hex;
    const DecimalReferences* decimal;
  };

  // One unit's escape. The loops hold this by value: its tables then stay in
  // registers, where stores through the output, which may alias anything,
  // would make the compiler read a member again after each escape.
  struct Units {
    Tables tables;

    template <class Char>
    Char* operator()(char16_t unit, Char* out) const {
      if constexpr (kShape<kNotation>.decimal) {
        constexpr Shape kS = kShape<kNotation>;
        return put(Packed{tables.decimal->units[unit],
                          kS.prefix.size() + decimal_width(unit) + kS.suffix.size()},
                   out);
      } else {
        return put(unit_escape<kNotation>(unit, *tables.hex), out);
      }
    }
  };

  // The decimal table is made when the first text arrives, not for a
  // converter that never gets one.
  [[nodiscard]] Units units() const {
    if constexpr (kShape<kNotation>.decimal) return {{hex_, &decimal_references()}};
    return {{hex_, nullptr}};
  }

  template <class Char>
  Char* code_point(char32_t code_point, Char* out) const {
    char text[16];
    const std::size_t length = code_point_escape<kNotation>(code_point, options_.upper, text);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<Char>(text[i]);
    return out + length;
  }

  // Whether ASCII stays is fixed for the whole loop.
  template <bool kOnlyNonAscii>
  char* write_characters(std::string_view bytes, char* out, std::size_t& bad) const {
    const Units unit = units();
    const auto ascii = [unit](std::uint8_t c, char* to) {
      if constexpr (kOnlyNonAscii) {
        *to = static_cast<char>(c);
        return to + 1;
      } else {
        return unit(c, to);
      }
    };
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
      if (s[i] < 0x80) {
        // ASCII comes in runs: eight at a time where it does.
        std::uint64_t word = 0;
        if (size - i >= 8 &&
            (std::memcpy(&word, s + i, sizeof word), (word & 0x8080808080808080u) == 0)) {
          for (std::size_t k = 0; k < 8; ++k) out = ascii(s[i + k], out);
          i += 8;
        } else {
          out = ascii(s[i++], out);
        }
        continue;
      }
      // Three bytes, the most common (CJK), decoded at once; the rest, and
      // whatever the strict rules refuse, the long way.
      if (size - i >= 3 && (s[i] & 0xF0) == 0xE0 && (s[i + 1] & 0xC0) == 0x80 &&
          (s[i + 2] & 0xC0) == 0x80) {
        const std::uint32_t c = (s[i] & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
        if (c >= 0x800 && !unicode::is_surrogate(c)) {
          out = unit(static_cast<char16_t>(c), out);
          i += 3;
          continue;
        }
      }
      const std::size_t start = i;
      const char32_t c = next_utf8_character(bytes, i);
      if (c == kNotUtf8) {
        bad = start;
        return nullptr;
      }
      if (c < unicode::kFirstSupplementary) {
        out = unit(static_cast<char16_t>(c), out);
      } else if (options_.code_points) {
        out = code_point(c, out);
      } else {
        out = unit(unicode::high_surrogate_of(c), out);
        out = unit(unicode::low_surrogate_of(c), out);
      }
    }
    return out;
  }

  const HexPairs* hex_;
  EscapeOptions options_;
};

// Calls `f` with the notation as a compile-time constant.
template <class F>
decltype(auto) with_notation(EscapeNotation notation, F&& f) {
  switch (notation) {
    case EscapeNotation::kUEscape:
      return f.template operator()<EscapeNotation::kUEscape>();
    case EscapeNotation::kDecimalReference:
      return f.template operator()<EscapeNotation::kDecimalReference>();
    case EscapeNotation::kHexReference:
      break;
  }
  return f.template operator()<EscapeNotation::kHexReference>();
}

}  // namespace morvane::escapes

#include "escape_options.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace morvane {
namespace {

inline bool is_high_surrogate(char16_t c) {
  return (c & 0xFC00) == 0xD800;
}
inline bool is_low_surrogate(char16_t c) {
  return (c & 0xFC00) == 0xDC00;
}

// The longest escape is ten bytes ("\u{10ffff}", "&#1114111;", "&#x10ffff;")
// and stands for two units; a BMP unit takes at most eight ("&#65535;").
constexpr std::size_t kBytesPerUnit = 8;

class EscapeWriter {
 public:
  EscapeWriter(EscapeNotation notation, const EscapeOptions& options)
      : notation_(notation),
        options_(options),
        digits_(options.upper ? "0123456789ABCDEF" : "0123456789abcdef") {}

  // Writes the escapes of `s[0, size)` to `out` (room for kBytesPerUnit per
  // unit); the caller keeps a high surrogate that a later piece may pair.
  char* write(const char16_t* s, std::size_t size, char* out) const {
    for (std::size_t i = 0; i < size; ++i) {
      const char16_t unit = s[i];
      if (unit < 0x80 && options_.only_non_ascii) {
        *out++ = static_cast<char>(unit);
      } else if (options_.code_points && is_high_surrogate(unit) && i + 1 < size &&
                 is_low_surrogate(s[i + 1])) {
        // A pair becomes a code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // Both units must lie inside s, so a pair split across calls is escaped unit by unit.
        const std::uint32_t code_point = 0x10000 + ((unit - 0xD800u) << 10) + (s[++i] - 0xDC00u);
        out = code_point_escape(code_point, out);
      } else {
        // Lone surrogates, BMP units and, without code_points, each half of a pair get one escape
        // each.
        out = unit_escape(unit, out);
      }
    }
    return out;
  }

 private:
  char* hex(std::uint32_t value, int width, char* out) const {
    // The most significant digit comes first, and the value is zero-padded to width: 0x41 at width
    // 4 gives "0041".
    for (int shift = 4 * (width - 1); shift >= 0; shift -= 4)
      *out++ = digits_[(value >> shift) & 0xF];
    return out;
  }

  // The fewest hexadecimal digits, at least one: 0x1F600 gives 5.
  static int hex_width(std::uint32_t value) {
    int width = 1;
    while (value >> (4 * width) != 0) ++width;
    return width;
  }

  static char* put(std::string_view text, char* out) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  }

  static char* decimal(std::uint32_t value, char* out) {
    // Ten places hold any 32-bit value. The do-while writes "0" for zero, and because the digits
    // come out lowest first, they are copied back reversed.
    char digits[10];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
  }

  char* unit_escape(char16_t unit, char* out) const {
    switch (notation_) {
      case EscapeNotation::kUEscape:
        // A unit always takes four hexadecimal digits, while a decimal reference has no padding
        // ("&#65;").
        return hex(unit, 4, put("\\u", out));
      case EscapeNotation::kDecimalReference:
        return put(";", decimal(unit, put("&#", out)));
      case EscapeNotation::kHexReference:
        return put(";", hex(unit, 4, put("&#x", out)));
    }
    return out;
  }

  char* code_point_escape(std::uint32_t code_point, char* out) const {
    switch (notation_) {
      case EscapeNotation::kUEscape:
        return put("}", hex(code_point, hex_width(code_point), put("\\u{", out)));
      case EscapeNotation::kDecimalReference:
        return put(";", decimal(code_point, put("&#", out)));
      case EscapeNotation::kHexReference:
        return put(";", hex(code_point, hex_width(code_point), put("&#x", out)));
    }
    return out;
  }

  EscapeNotation notation_;
  EscapeOptions options_;
  const char* digits_;
};

class EscapeStream final : public PieceConverter {
 public:
  EscapeStream(EscapeNotation notation, const EscapeOptions& options)
      : writer_(notation, options), code_points_(options.code_points) {}

  bool convert(std::u16string_view piece, bool last) override {
    joined_.clear();
    if (held_ != 0) {
      joined_.assign(1, held_);
      joined_.append(piece);
      piece = joined_;
      held_ = 0;
    }
    // This is skipped on the last piece, where a trailing high surrogate has no partner coming and
    // is written as a lone unit. A held_ of 0 means none, because a held unit is always a high
    // surrogate.
    if (code_points_ && !last && !piece.empty() && is_high_surrogate(piece.back())) {
      held_ = piece.back();
      piece.remove_suffix(1);
    }
    // Eight bytes per unit also covers a code point's ten bytes, since those stand for two units.
    if (capacity_ < piece.size() * kBytesPerUnit) {
      capacity_ = piece.size() * kBytesPerUnit;
      buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    char* end = writer_.write(piece.data(), piece.size(), buffer_.get());
    // ascii_ points into buffer_, so it is valid only until the next call.
    ascii_ = {buffer_.get(), static_cast<std::size_t>(end - buffer_.get())};
    return true;
  }

 private:
  EscapeWriter writer_;
  bool code_points_;
  char16_t held_ = 0;
  std::u16string joined_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace

std::u16string encode_escapes(std::u16string_view text, EscapeNotation notation,
                              const EscapeOptions& options) {
  const auto bytes = std::make_unique_for_overwrite<char[]>(text.size() * kBytesPerUnit);
  const char* end = EscapeWriter(notation, options).write(text.data(), text.size(), bytes.get());
  // ASCII bytes widen to the same units.
  std::u16string out(static_cast<std::size_t>(end - bytes.get()), u'\0');
  // Each ASCII byte becomes the UTF-16 unit of the same value.
  std::copy(static_cast<const char*>(bytes.get()), end, out.begin());
  return out;
}

std::unique_ptr<PieceConverter> make_escape_converter(EscapeNotation notation,
                                                      const EscapeOptions& options) {
  return std::make_unique<EscapeStream>(notation, options);
}

}  // namespace morvane

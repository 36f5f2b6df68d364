// The three escape encoders with the command line's choices: leave ASCII
// alone, write a surrogate pair as one escape of its code point, upper-case
// hexadecimal digits. With no option set they give exactly what the window's
// "ASCII", "unicode" and "UTF8" give.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "piece_converter.h"

namespace morvane {

enum class EscapeNotation {
  kUEscape,           // "\u4e2d"; a code point "\u{1f600}"
  kDecimalReference,  // "&#20013;"
  kHexReference,      // "&#x4e2d;"; a code point "&#x1f600;"
};

struct EscapeOptions {
  bool only_non_ascii = false;  // U+0000..U+007F copied as they stand
  bool code_points = false;     // a surrogate pair becomes one escape
  bool upper = false;           // hexadecimal digits in upper case
  friend bool operator==(const EscapeOptions&, const EscapeOptions&) = default;
};

// "中A😀" with only_non_ascii and code_points in kUEscape: "\u4e2dA\u{1f600}".
// Lone surrogates and BMP units keep one escape per unit.
std::u16string encode_escapes(std::u16string_view text, EscapeNotation notation,
                              const EscapeOptions& options);

// Piece by piece; with code_points a high surrogate that ends a piece waits
// for the next one. The output is ASCII.
std::unique_ptr<PieceConverter> make_escape_converter(EscapeNotation notation,
                                                      const EscapeOptions& options);

}  // namespace morvane

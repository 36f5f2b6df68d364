// "decode", a procedure of the command line: "\u" escapes and HTML character
// references back to characters in one left-to-right pass that never rescans
// what it produced.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "byte_converter.h"
#include "piece_converter.h"

namespace morvane {

// Decodes "\uXXXX" (exactly four hex digits; a high-surrogate escape followed
// by a low-surrogate escape joins), "\u{X}" (one to six hex digits, a code
// point that is not a surrogate), "\UXXXXXXXX" (exactly eight, likewise), and
// character references as HTML decodes them in text: "&#N;" and "&#xH;" as
// code points (";" may be missing; zero, surrogates and values above 10FFFF
// give U+FFFD; 0x80..0x9F go through Windows-1252), and the named references,
// the longest name that matches ("&notit;" -> "¬it;", "&amp" -> "&").
// Anything else stays as written.
//   "\u0026amp;" -> "&amp;"    "\u{1F600}&#x1F600;" -> "😀😀"
std::u16string decode_text(std::u16string_view text);

// The same piece by piece: the few units a match can span wait for the next
// piece (a long run of digits is carried by its value).
std::unique_ptr<PieceConverter> make_text_decoder_converter();

// The same from UTF-8 to UTF-8. An escape of a lone surrogate gives U+FFFD
// and is counted in replacements(), as the crossing writes the UTF-16 form's
// result.
std::unique_ptr<ByteConverter> make_text_decoder_byte_converter();

}  // namespace morvane

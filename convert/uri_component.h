// The URI component codec: ECMAScript's encodeURIComponent and
// decodeURIComponent, strict, over UTF-16.
#pragma once

#include <memory>
#include <string_view>

#include "byte_converter.h"
#include "convert_result.h"
#include "piece_converter.h"

namespace morvane {

// Every code unit outside A-Z a-z 0-9 - _ . ! ~ * ' ( ) becomes the UTF-8
// bytes of its character as "%" and two upper-case hex digits; a surrogate
// pair is one character. Fails with lone_surrogate at a surrogate without its
// partner.
//   "中 a&b" -> "%E4%B8%AD%20a%26b"
ConvertResult encode_uri_component(std::u16string_view text);

// Every "%" and two hex digits (either case) is one UTF-8 byte; the bytes of a
// character must follow each other as escapes. Everything else, "+" included,
// is copied. Fails at the offending "%" (or where a continuation escape is
// missing) for a "%" without two hex digits, a byte that cannot lead, a
// sequence cut short, a bad continuation byte, an overlong form, an encoded
// surrogate or a code point above U+10FFFF; the last three are reported at the
// "%" that leads the sequence.
//   "%e4%b8%ad+%26" -> "中+&"    "%E4%B8" -> incomplete_utf8_sequence at 6
ConvertResult decode_uri_component(std::u16string_view text);

// application/x-www-form-urlencoded, as the URL standard serializes a
// value: A-Z a-z 0-9 * - . _ stay, a space becomes "+", every other
// character its UTF-8 bytes as "%XX". Fails like encode_uri_component.
//   "a b&c~" -> "a+b%26c%7E"
ConvertResult encode_form_urlencoded(std::u16string_view text);

// "+" is a space; otherwise exactly decode_uri_component, failures and
// their positions included ("%2B" stays a "+").
ConvertResult decode_form_urlencoded(std::u16string_view text);

// All four piece by piece: the encoder carries a high surrogate that ends a piece,
// the decoder an escape or UTF-8 sequence cut short. Encoder output is ASCII.
std::unique_ptr<PieceConverter> make_uri_component_encoder_converter();
std::unique_ptr<PieceConverter> make_uri_component_decoder_converter();
std::unique_ptr<PieceConverter> make_form_encoder_converter();
std::unique_ptr<PieceConverter> make_form_decoder_converter();

// All four from UTF-8 to UTF-8, for front ends that never hold UTF-16: the
// same results, failures and positions.
std::unique_ptr<ByteConverter> make_uri_component_encoder_byte_converter();
std::unique_ptr<ByteConverter> make_uri_component_decoder_byte_converter();
std::unique_ptr<ByteConverter> make_form_encoder_byte_converter();
std::unique_ptr<ByteConverter> make_form_decoder_byte_converter();

}  // namespace morvane

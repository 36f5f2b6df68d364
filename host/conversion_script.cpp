/*
 * Holds the procedure table: six records, each pairing a procedure's ECMAScript text with its
 * native runner, its streaming piece converter and, where present, its UTF-8 byte converter and
 * escape notation. A second table, built once on first use, adds three command-line records with
 * empty source. find_conversion_script matches names exactly over either table.
 * ScriptHost::AddCode accepts a text only when it equals, byte for byte, the `source` of the
 * record named in its first line, so editing a text here changes what the host accepts.
 */
#include "conversion_script.h"

#include <algorithm>
#include <array>
#include <vector>

#include "escape_byte_converters.h"
#include "escape_decoder.h"
#include "escape_encoders.h"
#include "text_decoder.h"
#include "uri_component.h"

namespace morvane {
namespace {

// The texts run unchanged in any ECMAScript engine; the tests run them in node
// and compare with the native procedures. They stay JScript-compatible (var,
// no arrow functions).
constexpr std::string_view kAscii =
    "function ASCII(str){ \r\n"
    "  var result = \"\";\r\n"
    "  for (var i = 0; i < str.length; i++) {\r\n"
    "    var hex = str.charCodeAt(i).toString(16);\r\n"
    "    while (hex.length < 4) hex = \"0\" + hex;\r\n"
    "    result += \"\\\\u\" + hex;\r\n"
    "  }\r\n"
    "  return result;\r\n"
    "} \r\n";

// Each UTF-16 code unit becomes a decimal reference, so "A" gives "&#65;" and a surrogate pair
// gives two references.
constexpr std::string_view kUnicode =
    "function unicode(str){ \r\n"
    "  var result = \"\";\r\n"
    "  for (var i = 0; i < str.length; i++) {\r\n"
    "    result += \"&#\" + str.charCodeAt(i) + \";\";\r\n"
    "  }\r\n"
    "  return result;\r\n"
    "} \r\n";

// Each code unit becomes a hexadecimal reference padded to four digits: "A" (65) gives "&#x0041;".
constexpr std::string_view kUtf8 =
    "function UTF8(str){ \r\n"
    "  var result = \"\";\r\n"
    "  for (var i = 0; i < str.length; i++) {\r\n"
    "    var hex = str.charCodeAt(i).toString(16);\r\n"
    "    while (hex.length < 4) hex = \"0\" + hex;\r\n"
    "    result += \"&#x\" + hex + \";\";\r\n"
    "  }\r\n"
    "  return result;\r\n"
    "} \r\n";

// A match whose digits are not all hexadecimal stays as it stands: turning it
// into U+0000 would cut the visible result ("C:\users" must survive).
constexpr std::string_view kReconvert =
    "function reconvert(str){ \r\n"
    "  str = str.replace(/(\\\\u)(\\w{1,4})/gi, function (match) {\r\n"
    "    var digits = escape(match).match(/%5Cu(\\w+)/i)[1];\r\n"
    "    if (/[^0-9a-f]/i.test(digits)) return match;\r\n"
    "    return String.fromCharCode(parseInt(digits, 16));\r\n"
    "  });\r\n"
    "  str = str.replace(/(&#x)(\\w{1,4});/gi, function (match) {\r\n"
    "    var digits = escape(match).match(/%26%23x(\\w+)%3B/i)[1];\r\n"
    "    if (/[^0-9a-f]/i.test(digits)) return match;\r\n"
    "    return String.fromCharCode(parseInt(digits, 16));\r\n"
    "  });\r\n"
    "  str = str.replace(/(&#)(\\d{1,6});/gi, function (match) {\r\n"
    "    var digits = escape(match).match(/%26%23(\\d+)%3B/i)[1];\r\n"
    "    return String.fromCharCode(parseInt(digits));\r\n"
    "  });\r\n"
    "  return str;\r\n"
    "} ";

// encodeURIComponent throws on a lone surrogate, so this record's native run returns a
// ConvertResult directly rather than through infallible.
constexpr std::string_view kEncodeUrl =
    "function encodeURL(str){ \r\n"
    "  return \"\" + encodeURIComponent(str);\r\n"
    "} \r\n";

// decodeURIComponent throws on a malformed sequence such as "%ZZ"; the native run reports that as
// an error with a position, which ScriptHost keeps as last_failure.
constexpr std::string_view kDecodeUrl =
    "function decodeURL(str){ \r\n"
    "  return \"\" + decodeURIComponent(str);\r\n"
    "} \r\n";

// This order is the order conversion_scripts returns, and it is also the order of the first six
// records of the command-line table. Only the three encoders that write one escape per unit carry
// escape_notation, and "reconvert" has no byte converter.
constexpr std::array kScripts{
    ConversionScript{.name = "ASCII",
                     .source = kAscii,
                     .run = infallible<encode_u_escapes>,
                     .make_piece_converter = make_u_escape_converter,
                     .make_byte_converter = make_u_escape_byte_converter,
                     .escape_notation = EscapeNotation::kUEscape},
    ConversionScript{.name = "unicode",
                     .source = kUnicode,
                     .run = infallible<encode_decimal_references>,
                     .make_piece_converter = make_decimal_reference_converter,
                     .make_byte_converter = make_decimal_reference_byte_converter,
                     .escape_notation = EscapeNotation::kDecimalReference},
    ConversionScript{.name = "UTF8",
                     .source = kUtf8,
                     .run = infallible<encode_hex_references>,
                     .make_piece_converter = make_hex_reference_converter,
                     .make_byte_converter = make_hex_reference_byte_converter,
                     .escape_notation = EscapeNotation::kHexReference},
    ConversionScript{.name = "reconvert",
                     .source = kReconvert,
                     .run = infallible<decode_escapes>,
                     .make_piece_converter = make_escape_decoder_converter},
    ConversionScript{.name = "encodeURL",
                     .source = kEncodeUrl,
                     .run = encode_uri_component,
                     .make_piece_converter = make_uri_component_encoder_converter,
                     .make_byte_converter = make_uri_component_encoder_byte_converter},
    ConversionScript{.name = "decodeURL",
                     .source = kDecodeUrl,
                     .run = decode_uri_component,
                     .make_piece_converter = make_uri_component_decoder_converter,
                     .make_byte_converter = make_uri_component_decoder_byte_converter},
};

}  // namespace

// The span views the static array, so it stays valid for the whole program.
ConversionScriptTable conversion_scripts() {
  return kScripts;
}

ConversionScriptTable command_line_conversion_scripts() {
  // A function-local static, initialised once on the first call with thread-safe C++11 rules; the
  // returned span points into it, so it is never changed afterwards.
  static const std::vector<ConversionScript> table = [] {
    std::vector<ConversionScript> joined(kScripts.begin(), kScripts.end());
    // These three records are absent from conversion_scripts(), the table ScriptHost::AddCode
    // searches by default, so the window's host never runs them.
    joined.push_back({.name = "decode",
                      .source = "",
                      .run = infallible<decode_text>,
                      .make_piece_converter = make_text_decoder_converter,
                      .make_byte_converter = make_text_decoder_byte_converter});
    joined.push_back({.name = "encodeForm",
                      .source = "",
                      .run = encode_form_urlencoded,
                      .make_piece_converter = make_form_encoder_converter,
                      .make_byte_converter = make_form_encoder_byte_converter});
    joined.push_back({.name = "decodeForm",
                      .source = "",
                      .run = decode_form_urlencoded,
                      .make_piece_converter = make_form_decoder_converter,
                      .make_byte_converter = make_form_decoder_byte_converter});
    return joined;
  }();
  return table;
}

// A linear search using exact string_view equality, so case counts: "ascii" finds nothing, while
// "ASCII" finds the first record.
const ConversionScript* find_conversion_script(std::string_view name, ConversionScriptTable table) {
  const auto it = std::ranges::find(table, name, &ConversionScript::name);
  // The pointer refers into the table's own storage; for either table here, which are both static,
  // it stays valid.
  return it == table.end() ? nullptr : &*it;
}

}  // namespace morvane

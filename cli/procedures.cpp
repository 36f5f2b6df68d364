#include "procedures.h"

#include <vector>

#include "escape_byte_converters.h"
#include "text_decoder.h"
#include "uri_component.h"

namespace morvane {
namespace {

// The command line's own entries have no source text: the window never
// offers them.
std::vector<ConversionScript> joined_table() {
  const ConversionScriptTable six = conversion_scripts();
  std::vector<ConversionScript> table(six.begin(), six.end());
  table.push_back({.name = "decode",
                   .source = "",
                   .run = infallible<decode_text>,
                   .make_piece_converter = make_text_decoder_converter,
                   .make_byte_converter = make_text_decoder_byte_converter});
  table.push_back({.name = "encodeForm",
                   .source = "",
                   .run = encode_form_urlencoded,
                   .make_piece_converter = make_form_encoder_converter,
                   .make_byte_converter = make_form_encoder_byte_converter});
  table.push_back({.name = "decodeForm",
                   .source = "",
                   .run = decode_form_urlencoded,
                   .make_piece_converter = make_form_decoder_converter,
                   .make_byte_converter = make_form_decoder_byte_converter});
  return table;
}

}  // namespace

ConversionScriptTable command_line_conversion_scripts() {
  static const std::vector<ConversionScript> table = joined_table();
  return table;
}

bool takes_escape_options(const ConversionScript& procedure) {
  return procedure.escape_notation.has_value();
}

std::unique_ptr<PieceConverter> make_converter(const ConversionScript& procedure,
                                               const EscapeOptions& options) {
  // Without options the procedure's own converter gives the same escapes
  // from its tables, about twice as fast for decimal references.
  if (procedure.escape_notation && options != EscapeOptions{}) {
    return make_escape_converter(*procedure.escape_notation, options);
  }
  return procedure.make_piece_converter();
}

ConvertedInput convert_with_options(const ConversionScript& procedure, const EscapeOptions& options,
                                    const ByteSource& read, const Utf8Sink& write) {
  // Without options the record's own forms run, from bytes where it has one;
  // with them the escapes are written from bytes too.
  if (takes_escape_options(procedure) && options != EscapeOptions{}) {
    return convert_utf8_stream(*make_escape_byte_converter(*procedure.escape_notation, options),
                               read, write);
  }
  return convert_utf8_stream(procedure, read, write);
}

}  // namespace morvane

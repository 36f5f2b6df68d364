#include "procedures.h"

#include <optional>
#include <vector>

#include "escape_encoders.h"
#include "text_decoder.h"
#include "uri_component.h"

namespace morvane {
namespace {

// Recognised by the converter the record runs, so that no name is repeated.
std::optional<EscapeNotation> notation_of(const ConversionScript& procedure) {
  if (procedure.make_piece_converter == make_u_escape_converter) return EscapeNotation::kUEscape;
  if (procedure.make_piece_converter == make_decimal_reference_converter)
    return EscapeNotation::kDecimalReference;
  if (procedure.make_piece_converter == make_hex_reference_converter)
    return EscapeNotation::kHexReference;
  return std::nullopt;
}

template <std::u16string (*kConvert)(std::u16string_view)>
ConvertResult infallible(std::u16string_view text) {
  return ConvertResult::success(kConvert(text));
}

// The command line's own entries have no source text: the window never
// offers them.
std::vector<ConversionScript> joined_table() {
  const ProcedureTable six = conversion_scripts();
  std::vector<ConversionScript> table(six.begin(), six.end());
  table.push_back({"decode", "", infallible<decode_text>, false, make_text_decoder_converter});
  table.push_back({"encodeForm", "", encode_form_urlencoded, false, make_form_encoder_converter,
                   make_form_encoder_byte_converter});
  table.push_back({"decodeForm", "", decode_form_urlencoded, false, make_form_decoder_converter,
                   make_form_decoder_byte_converter});
  return table;
}

}  // namespace

ProcedureTable command_line_procedures() {
  static const std::vector<ConversionScript> table = joined_table();
  return table;
}

bool takes_escape_options(const ConversionScript& procedure) {
  return notation_of(procedure).has_value();
}

std::unique_ptr<PieceConverter> make_converter(const ConversionScript& procedure,
                                               const EscapeOptions& options) {
  // Without options the procedure's own converter gives the same escapes
  // from its tables, about twice as fast for decimal references.
  const auto notation = notation_of(procedure);
  if (notation && options != EscapeOptions{}) return make_escape_converter(*notation, options);
  return procedure.make_piece_converter();
}

ConvertedInput convert_with_options(const ConversionScript& procedure, const EscapeOptions& options,
                                    const ByteSource& read, const Utf8Sink& write) {
  // Without options the record's own forms run, from bytes where it has one.
  if (takes_escape_options(procedure) && options != EscapeOptions{}) {
    return convert_utf8_stream(*make_converter(procedure, options), read, write);
  }
  return convert_utf8_stream(procedure, read, write);
}

}  // namespace morvane

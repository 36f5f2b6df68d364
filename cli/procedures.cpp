#include "procedures.h"

#include "escape_byte_converters.h"

namespace morvane {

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

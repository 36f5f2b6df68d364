// The escape encoders straight from UTF-8: each character's code units are
// found as it is decoded, so no UTF-16 text is made and the UTF-8 is checked
// in the same pass.
#pragma once

#include <memory>

#include "byte_converter.h"
#include "escape_options.h"

namespace morvane {

// "ASCII", "unicode" and "UTF8".
std::unique_ptr<ByteConverter> make_u_escape_byte_converter();
std::unique_ptr<ByteConverter> make_decimal_reference_byte_converter();
std::unique_ptr<ByteConverter> make_hex_reference_byte_converter();

// The same with the command line's options.
std::unique_ptr<ByteConverter> make_escape_byte_converter(EscapeNotation notation,
                                                          const EscapeOptions& options);

}  // namespace morvane

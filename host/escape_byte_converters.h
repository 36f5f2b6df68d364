// The three escape encoders straight from UTF-8: ICU's macros find each
// character's code units, so no UTF-16 text is made and the UTF-8 is checked
// in the same pass. Built where the crossing is ICU's; elsewhere the records
// have no byte form for them and they run through UTF-16.
#pragma once

#include <memory>

#include "byte_converter.h"

namespace morvane {

std::unique_ptr<ByteConverter> make_u_escape_byte_converter();
std::unique_ptr<ByteConverter> make_decimal_reference_byte_converter();
std::unique_ptr<ByteConverter> make_hex_reference_byte_converter();

}  // namespace morvane

// The converters that carry the command line's escape options.
#pragma once

#include <memory>

#include "conversion_script.h"
#include "convert_input.h"
#include "escape_options.h"
#include "piece_converter.h"

namespace morvane {

// Whether `procedure` takes --only-non-ascii, --code-points and --upper: the
// three that write one escape per unit.
bool takes_escape_options(const ConversionScript& procedure);

// The converter of `procedure`, with `options` where it takes them.
std::unique_ptr<PieceConverter> make_converter(const ConversionScript& procedure,
                                               const EscapeOptions& options);

// convert_utf8_stream for `procedure` with `options` where it takes them.
ConvertedInput convert_with_options(const ConversionScript& procedure, const EscapeOptions& options,
                                    const ByteSource& read, const Utf8Sink& write);

}  // namespace morvane

// The procedure records: one per procedure with its name, the ECMAScript
// source text that declares it and the native forms that run it. The
// window's host, morvane-convert, the fuzzers and the benchmarks all read
// these records.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "byte_converter.h"
#include "convert_result.h"
#include "escape_options.h"
#include "piece_converter.h"

namespace morvane {

struct ConversionScript {
  std::string_view name;    // as handed to ScriptHost::Run; case counts
  std::string_view source;  // ASCII, CR LF line ends, no zero byte; empty for an
                            // entry that only a front end's own table holds
  ConvertResult (*run)(std::u16string_view text);
  // The same procedure run piece by piece with bounded memory, for front
  // ends that stream.
  std::unique_ptr<PieceConverter> (*make_piece_converter)();
  // Optional: the same procedure from UTF-8 to UTF-8 with the same results
  // and failure positions, for front ends that read and write UTF-8.
  std::unique_ptr<ByteConverter> (*make_byte_converter)() = nullptr;
  // The notation of a procedure that writes one escape per unit, for front
  // ends that offer the escape options; such a procedure never fails, and a
  // text cut anywhere gives the concatenation of its pieces' results.
  std::optional<EscapeNotation> escape_notation = std::nullopt;
};

using ConversionScriptTable = std::span<const ConversionScript>;

// The six records the window's host offers: "ASCII", "unicode", "UTF8",
// "reconvert", "encodeURL", "decodeURL".
ConversionScriptTable conversion_scripts();

// The six, then the command line's own, which the window never offers (empty
// source): "decode", "encodeForm" and "decodeForm". The command line and the
// Windows resident convert with these.
ConversionScriptTable command_line_conversion_scripts();

// The record named exactly `name` in `table`, or null.
const ConversionScript* find_conversion_script(std::string_view name,
                                               ConversionScriptTable table = conversion_scripts());

// `run` for a procedure that cannot fail.
template <std::u16string (*kConvert)(std::u16string_view)>
ConvertResult infallible(std::u16string_view text) {
  return ConvertResult::success(kConvert(text));
}

}  // namespace morvane

// The procedure table: one record per procedure with its name, the ECMAScript
// source text that declares it, the native function that runs it, and whether
// it may be converted in pieces. The window's host, morvane-convert, the
// fuzzers and the benchmarks all read this table.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "byte_converter.h"
#include "convert_result.h"
#include "piece_converter.h"

namespace morvane {

struct ConversionScript {
  std::string_view name;    // as handed to ScriptHost::Run; case counts
  std::string_view source;  // ASCII, CR LF line ends, no zero byte; empty for an
                            // entry that only a front end's own table holds
  ConvertResult (*run)(std::u16string_view text);
  // Never fails, and the result of a text is the concatenation of the results
  // of its pieces (cut anywhere): front ends may then convert in chunks and
  // keep memory flat on large inputs.
  bool per_unit = false;
  // The same procedure run piece by piece with bounded memory, for front
  // ends that stream.
  std::unique_ptr<PieceConverter> (*make_piece_converter)() = nullptr;
  // Optional: the same procedure from UTF-8 to UTF-8 with the same results
  // and failure positions, for front ends that read and write UTF-8.
  std::unique_ptr<ByteConverter> (*make_byte_converter)() = nullptr;
};

using ProcedureTable = std::span<const ConversionScript>;

// The six records the window's host offers: "ASCII", "unicode", "UTF8",
// "reconvert", "encodeURL", "decodeURL".
ProcedureTable conversion_scripts();

// The record named exactly `name` in `table`, or null.
const ConversionScript* find_conversion_script(std::string_view name,
                                               ProcedureTable table = conversion_scripts());

}  // namespace morvane

// The conversion path of morvane-convert from input bytes to output bytes,
// apart from the process's streams so that it can be fuzzed. It runs in
// pieces: memory stays flat on any input and output leaves while input still
// arrives.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "byte_converter.h"
#include "conversion_script.h"
#include "convert_result.h"
#include "piece_converter.h"

namespace morvane {

// Fills the front of `buffer` with the next input bytes and says how many;
// 0 at the end of the input, nothing when reading failed.
using ByteSource = std::function<std::optional<std::size_t>(std::span<char> buffer)>;

// Takes the next piece of output; false when it could not be written.
using Utf8Sink = std::function<bool(std::string_view bytes)>;

enum class InputStatus {
  kOk,
  kInvalidUtf8,      // `position` is the byte offset
  kProcedureFailed,  // `error` says why, `position` is the code unit
  kReadFailed,       // the source failed
  kWriteFailed,      // the sink refused a piece
};

struct ConvertedInput {
  InputStatus status = InputStatus::kOk;
  ConvertError error = ConvertError::kOk;
  std::size_t position = 0;
  std::size_t replacements = 0;  // lone surrogates written as U+FFFD
};

// Input is read in pieces of this many bytes.
inline constexpr std::size_t kPieceBytes = std::size_t{1} << 18;

// Runs `procedure` on the bytes `read` gives, which must be valid UTF-8, and
// hands the result to `write` as UTF-8, piece by piece. On a failure the sink
// holds the result of a leading part of the input that stops at or before
// the failure. A procedure with a byte converter runs from bytes to bytes.
ConvertedInput convert_utf8_stream(const ConversionScript& procedure, const ByteSource& read,
                                   const Utf8Sink& write, std::size_t piece_bytes = kPieceBytes);

// The same through a converter the caller made (a procedure with options).
ConvertedInput convert_utf8_stream(PieceConverter& converter, const ByteSource& read,
                                   const Utf8Sink& write, std::size_t piece_bytes = kPieceBytes);

// The same from bytes to bytes: the input is checked with the same strict
// rules, and no UTF-16 text is made.
ConvertedInput convert_utf8_stream(ByteConverter& converter, const ByteSource& read,
                                   const Utf8Sink& write, std::size_t piece_bytes = kPieceBytes);

// The same on bytes in memory, read in pieces of `piece_bytes`.
ConvertedInput convert_utf8_input(const ConversionScript& procedure, std::string_view input,
                                  const Utf8Sink& write, std::size_t piece_bytes = kPieceBytes);

}  // namespace morvane

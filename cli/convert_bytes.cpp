// morvane-convert's path for procedures that run from UTF-8 to UTF-8: the
// input is read, checked and converted in pieces like the UTF-16 path, so the
// same input gives the same output, failures and positions.
#include <algorithm>
#include <cstring>
#include <memory>

#include "convert_input.h"
#include "text_codec.h"

namespace morvane {

ConvertedInput convert_utf8_stream(ByteConverter& converter, const ByteSource& read,
                                   const Utf8Sink& write, std::size_t piece_bytes) {
  piece_bytes = std::clamp<std::size_t>(piece_bytes, 1, std::size_t{1} << 28);
  constexpr std::size_t kCarry = 3;  // a character cut short before its last byte
  ConvertedInput outcome;
  const auto bytes = std::make_unique_for_overwrite<char[]>(kCarry + piece_bytes);

  std::size_t carried = 0;  // bytes at the front held over from the last piece
  std::size_t offset = 0;   // of bytes[0] in the input
  for (bool last = false; !last;) {
    const std::optional<std::size_t> got = read({bytes.get() + carried, piece_bytes});
    if (!got) {
      outcome.status = InputStatus::kReadFailed;
      return outcome;
    }
    last = *got == 0;
    const std::size_t size = carried + *got;
    const std::size_t whole = last ? size : whole_characters(bytes.get(), size);

    // Checked before converting, as the UTF-16 path's strict crossing does,
    // unless the converter checks as it decodes. A piece that still ends
    // inside a character is malformed, as that crossing finds: the converter
    // would wait for the rest and write what came before.
    const std::string_view piece{bytes.get(), whole};
    if (!converter.checks_utf8() || whole_characters(piece.data(), piece.size()) != whole) {
      if (const auto bad = find_invalid_utf8(piece)) {
        outcome.status = InputStatus::kInvalidUtf8;
        outcome.position = offset + *bad;
        return outcome;
      }
    }
    if (!converter.convert(piece, last)) {
      if (converter.malformed()) {
        outcome.status = InputStatus::kInvalidUtf8;
        outcome.position = converter.position();
        return outcome;
      }
      outcome.status = InputStatus::kProcedureFailed;
      outcome.error = converter.error();
      outcome.position = converter.position();
      return outcome;
    }
    if (!converter.output().empty() && !write(converter.output())) {
      outcome.status = InputStatus::kWriteFailed;
      return outcome;
    }

    std::memmove(bytes.get(), bytes.get() + whole, size - whole);
    carried = size - whole;
    offset += whole;
  }
  return outcome;
}

}  // namespace morvane

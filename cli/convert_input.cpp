#include "convert_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "text_codec.h"

namespace morvane {

namespace {

// UTF-16 output to UTF-8; a high surrogate that ends a piece waits for its
// partner in the next one.
class Utf8Writer {
 public:
  // False when the sink refused the bytes.
  bool write(std::u16string_view text, bool last, const Utf8Sink& sink, std::size_t& replacements) {
    if (held_ != 0) {
      joined_.assign(1, held_);
      joined_.append(text);
      text = joined_;
      held_ = 0;
    }
    if (!last && !text.empty() && (text.back() & 0xFC00) == 0xD800) {
      held_ = text.back();
      text.remove_suffix(1);
    }
    if (text.empty()) return true;
    if (capacity_ < text.size() * 3) {
      capacity_ = text.size() * 3;
      bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    const std::size_t written =
        convert_utf16_to_utf8_with_replacement_into(text, {bytes_.get(), capacity_}, replacements);
    return sink({bytes_.get(), written});
  }

 private:
  char16_t held_ = 0;
  std::u16string joined_;
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

}  // namespace

ConvertedInput convert_utf8_stream(const ConversionScript& procedure, const ByteSource& read,
                                   const Utf8Sink& write, std::size_t piece_bytes) {
  if (procedure.make_byte_converter != nullptr) {
    return convert_utf8_stream(*procedure.make_byte_converter(), read, write, piece_bytes);
  }
  return convert_utf8_stream(*procedure.make_piece_converter(), read, write, piece_bytes);
}

ConvertedInput convert_utf8_stream(PieceConverter& converter, const ByteSource& read,
                                   const Utf8Sink& write, std::size_t piece_bytes) {
  piece_bytes = std::clamp<std::size_t>(piece_bytes, 1, std::size_t{1} << 28);
  constexpr std::size_t kCarry = 3;  // a character cut short before its last byte
  ConvertedInput outcome;
  const auto bytes = std::make_unique_for_overwrite<char[]>(kCarry + piece_bytes);
  const auto units = std::make_unique_for_overwrite<char16_t[]>(kCarry + piece_bytes);
  Utf8Writer utf8;
  const Utf8Sink sink = [&](std::string_view out) { return out.empty() || write(out); };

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

    const std::optional<std::size_t> length = convert_utf8_to_utf16_strict_into(
        {bytes.get(), whole}, {units.get(), kCarry + piece_bytes});
    if (!length) {
      outcome.status = InputStatus::kInvalidUtf8;
      outcome.position = offset + find_invalid_utf8({bytes.get(), whole}).value_or(0);
      return outcome;
    }

    if (!converter.convert({units.get(), *length}, last)) {
      outcome.status = InputStatus::kProcedureFailed;
      outcome.error = converter.error();
      outcome.position = converter.position();
      return outcome;
    }
    const bool written = converter.ascii_output().empty()
                             ? utf8.write(converter.text_output(), last, sink, outcome.replacements)
                             : sink(converter.ascii_output());
    if (!written) {
      outcome.status = InputStatus::kWriteFailed;
      return outcome;
    }

    std::memmove(bytes.get(), bytes.get() + whole, size - whole);
    carried = size - whole;
    offset += whole;
  }
  return outcome;
}

ConvertedInput convert_utf8_input(const ConversionScript& procedure, std::string_view input,
                                  const Utf8Sink& write, std::size_t piece_bytes) {
  return convert_utf8_stream(
      procedure,
      [&input](std::span<char> buffer) -> std::optional<std::size_t> {
        const std::size_t n = std::min(buffer.size(), input.size());
        std::memcpy(buffer.data(), input.data(), n);
        input.remove_prefix(n);
        return n;
      },
      write, piece_bytes);
}

}  // namespace morvane

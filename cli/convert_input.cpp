// morvane-convert's conversion path: one reader cuts the input into pieces of
// whole UTF-8 characters, and the UTF-16 and the byte paths run the same
// pieces, so that the same input gives the same output, failures and
// positions on either.
#include "convert_input.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "text_codec.h"
#include "unicode.h"

namespace morvane {

namespace {

// The input in pieces of whole characters: a character cut short at the end
// of one read is held over to the front of the next piece. At the end of the
// input the last piece holds whatever is left, whole or not.
class WholeCharacterReader {
 public:
  static constexpr std::size_t kCarry = 3;  // a character cut short before its last byte

  WholeCharacterReader(const ByteSource& read, std::size_t piece_bytes)
      : read_(read),
        piece_bytes_(std::clamp<std::size_t>(piece_bytes, 1, std::size_t{1} << 28)),
        bytes_(std::make_unique_for_overwrite<char[]>(capacity())) {}

  // The most bytes a piece holds.
  [[nodiscard]] std::size_t capacity() const { return kCarry + piece_bytes_; }

  // The next piece; nothing when the source failed.
  std::optional<std::string_view> next() {
    std::memmove(bytes_.get(), bytes_.get() + whole_, size_ - whole_);
    size_ -= whole_;
    offset_ += whole_;
    const std::optional<std::size_t> got = read_({bytes_.get() + size_, piece_bytes_});
    if (!got) return std::nullopt;
    last_ = *got == 0;
    size_ += *got;
    whole_ = last_ ? size_ : whole_characters(bytes_.get(), size_);
    return std::string_view(bytes_.get(), whole_);
  }

  // Whether the piece last given ends the input.
  [[nodiscard]] bool last() const { return last_; }
  // The byte offset of that piece in the input.
  [[nodiscard]] std::size_t offset() const { return offset_; }

 private:
  const ByteSource& read_;
  std::size_t piece_bytes_;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;   // bytes in bytes_
  std::size_t whole_ = 0;  // of which the piece given
  std::size_t offset_ = 0;
  bool last_ = false;
};

ConvertedInput failed(InputStatus status, std::size_t position = 0,
                      ConvertError error = ConvertError::kOk) {
  return {status, error, position, 0};
}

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
    if (!last && !text.empty() && unicode::is_high_surrogate(text.back())) {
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
  WholeCharacterReader reader(read, piece_bytes);
  // Never more UTF-16 units than UTF-8 bytes.
  const auto units = std::make_unique_for_overwrite<char16_t[]>(reader.capacity());
  Utf8Writer utf8;
  const Utf8Sink sink = [&](std::string_view out) { return out.empty() || write(out); };
  ConvertedInput outcome;
  do {
    const std::optional<std::string_view> piece = reader.next();
    if (!piece) return failed(InputStatus::kReadFailed);
    const std::optional<std::size_t> length =
        convert_utf8_to_utf16_strict_into(*piece, {units.get(), reader.capacity()});
    if (!length) {
      return failed(InputStatus::kInvalidUtf8,
                    reader.offset() + find_invalid_utf8(*piece).value_or(0));
    }
    if (!converter.convert({units.get(), *length}, reader.last())) {
      return failed(InputStatus::kProcedureFailed, converter.position(), converter.error());
    }
    const bool written =
        converter.ascii_output().empty()
            ? utf8.write(converter.text_output(), reader.last(), sink, outcome.replacements)
            : sink(converter.ascii_output());
    if (!written) return failed(InputStatus::kWriteFailed);
  } while (!reader.last());
  return outcome;
}

ConvertedInput convert_utf8_stream(ByteConverter& converter, const ByteSource& read,
                                   const Utf8Sink& write, std::size_t piece_bytes) {
  WholeCharacterReader reader(read, piece_bytes);
  do {
    const std::optional<std::string_view> piece = reader.next();
    if (!piece) return failed(InputStatus::kReadFailed);
    // Checked before converting, as the UTF-16 path's strict crossing does,
    // unless the converter checks as it decodes. A last piece that ends
    // inside a character is malformed, as that crossing finds: the converter
    // would wait for the rest and write what came before.
    if (!converter.checks_utf8() ||
        whole_characters(piece->data(), piece->size()) != piece->size()) {
      if (const auto bad = find_invalid_utf8(*piece)) {
        return failed(InputStatus::kInvalidUtf8, reader.offset() + *bad);
      }
    }
    if (!converter.convert(*piece, reader.last())) {
      if (converter.malformed()) return failed(InputStatus::kInvalidUtf8, converter.position());
      return failed(InputStatus::kProcedureFailed, converter.position(), converter.error());
    }
    if (!converter.output().empty() && !write(converter.output())) {
      return failed(InputStatus::kWriteFailed);
    }
  } while (!reader.last());
  ConvertedInput outcome;
  outcome.replacements = converter.replacements();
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

/*
 * Escapes UTF-8 straight into ASCII escapes piece by piece, checking the UTF-8 in the same pass.
 * Each convert call first completes a character cut at the end of the last piece, then writes the
 * new piece's whole characters and holds a trailing partial one. Failure positions are byte
 * offsets into the whole input.
 */
#include "escape_byte_converters.h"

#include <array>
#include <cstring>
#include <string_view>

#include "escape_writers.h"
#include "utf8.h"

namespace morvane {
namespace {

template <EscapeNotation kNotation>
class Utf8EscapeConverter final : public ByteConverter {
 public:
  explicit Utf8EscapeConverter(const EscapeOptions& options) : writer_(options) {}

  [[nodiscard]] bool checks_utf8() const override { return true; }

  bool convert(std::string_view piece, bool last) override {
    reserve(held_size_ + piece.size());
    char* out = buffer_.get();

    // A character cut at the end of the last piece is finished first. Four
    // bytes that still do not end a character hold a malformed one.
    const auto held_whole = [this] {
      return held_size_ == held_.size() || whole_characters(held_.data(), held_size_) == held_size_;
    };
    // Bytes move over one at a time until the held ones end a character, four are held, or the
    // piece runs out.
    while (held_size_ != 0 && !piece.empty() && !held_whole()) {
      held_[held_size_++] = piece.front();
      piece.remove_prefix(1);
      ++offset_;
    }
    std::size_t bad = 0;
    if (held_size_ != 0) {
      // The piece ran out mid-character, so nothing is written and the bytes stay held for the
      // next call.
      if (!last && !held_whole()) {
        output_ = {};
        return true;
      }
      out = writer_.write_utf8({held_.data(), held_size_}, out, bad);
      // offset_ already counts the held bytes, so subtracting them gives where they start, and bad
      // is added within them.
      if (out == nullptr) return fail_malformed(offset_ - held_size_ + bad);
      held_size_ = 0;
    }

    // On the last piece every byte must decode. Otherwise a piece that ends in two bytes of a
    // three-byte character gives whole = size - 2, and both bytes are held.
    const std::size_t whole = last ? piece.size() : whole_characters(piece.data(), piece.size());
    out = writer_.write_utf8(piece.substr(0, whole), out, bad);
    if (out == nullptr) return fail_malformed(offset_ + bad);
    held_size_ = piece.size() - whole;
    if (held_size_ != 0) std::memcpy(held_.data(), piece.data() + whole, held_size_);
    offset_ += piece.size();

    // output_ points into buffer_, so it is valid only until the next call.
    output_ = {buffer_.get(), static_cast<std::size_t>(out - buffer_.get())};
    return true;
  }

 private:
  void reserve(std::size_t bytes) {
    const std::size_t needed = escapes::room_for(bytes);
    if (capacity_ < needed) {
      // The old contents are dropped, which is harmless because reserve runs before anything is
      // written.
      buffer_ = std::make_unique_for_overwrite<char[]>(needed);
      capacity_ = needed;
    }
  }

  escapes::Writer<kNotation> writer_;
  std::array<char, 4> held_{};
  std::size_t held_size_ = 0;
  std::size_t offset_ = 0;  // bytes taken so far, the held ones included
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace

std::unique_ptr<ByteConverter> make_escape_byte_converter(EscapeNotation notation,
                                                          const EscapeOptions& options) {
  return escapes::with_notation(notation,
                                [&]<EscapeNotation kNotation>() -> std::unique_ptr<ByteConverter> {
                                  return std::make_unique<Utf8EscapeConverter<kNotation>>(options);
                                });
}

std::unique_ptr<ByteConverter> make_u_escape_byte_converter() {
  return make_escape_byte_converter(EscapeNotation::kUEscape, {});
}

std::unique_ptr<ByteConverter> make_decimal_reference_byte_converter() {
  return make_escape_byte_converter(EscapeNotation::kDecimalReference, {});
}

std::unique_ptr<ByteConverter> make_hex_reference_byte_converter() {
  return make_escape_byte_converter(EscapeNotation::kHexReference, {});
}

}  // namespace morvane

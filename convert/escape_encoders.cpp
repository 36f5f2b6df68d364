// The escape encoders over UTF-16, whole and piece by piece, with and
// without the command line's options; escape_writers.h writes every escape.
#include "escape_encoders.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "escape_options.h"
#include "escape_writers.h"

namespace morvane {
namespace {

using escapes::room_for;
using escapes::Writer;

// The exact length of the escapes without options: the whole text is then
// written once into its final string.
template <EscapeNotation kNotation>
std::size_t plain_length(std::u16string_view text) {
  std::size_t length = 0;
  for (const char16_t unit : text)
    length += escapes::unit_escape<kNotation>(unit, escapes::kLowerHexPairs).length;
  return length;
}

template <EscapeNotation kNotation>
std::u16string encode(std::u16string_view text, const EscapeOptions& options) {
  // With options the length is bounded and the string cut to it.
  const std::size_t bound = options == EscapeOptions{}
                                ? plain_length<kNotation>(text) + escapes::kOverhang
                                : room_for(text.size());
  std::u16string out(bound, u'\0');
  const char16_t* end = Writer<kNotation>(options).write(text.data(), text.size(), out.data());
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

// Pieces to ASCII bytes; with code_points a high surrogate that ends a piece
// waits for the next one.
template <EscapeNotation kNotation>
class EscapeStream final : public PieceConverter {
 public:
  explicit EscapeStream(const EscapeOptions& options) : writer_(options) {}

  bool convert(std::u16string_view piece, bool last) override {
    if (held_ != 0) {
      joined_.assign(1, held_);
      joined_.append(piece);
      piece = joined_;
      held_ = 0;
    }
    if (writer_.options().code_points && !last && !piece.empty() &&
        unicode::is_high_surrogate(piece.back())) {
      held_ = piece.back();
      piece.remove_suffix(1);
    }
    if (capacity_ < room_for(piece.size())) {
      capacity_ = room_for(piece.size());
      buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    const char* end = writer_.write(piece.data(), piece.size(), buffer_.get());
    ascii_ = {buffer_.get(), static_cast<std::size_t>(end - buffer_.get())};
    return true;
  }

 private:
  Writer<kNotation> writer_;
  char16_t held_ = 0;
  std::u16string joined_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace

std::u16string encode_u_escapes(std::u16string_view text) {
  return encode<EscapeNotation::kUEscape>(text, {});
}

std::u16string encode_decimal_references(std::u16string_view text) {
  return encode<EscapeNotation::kDecimalReference>(text, {});
}

std::u16string encode_hex_references(std::u16string_view text) {
  return encode<EscapeNotation::kHexReference>(text, {});
}

std::u16string encode_escapes(std::u16string_view text, EscapeNotation notation,
                              const EscapeOptions& options) {
  return escapes::with_notation(
      notation, [&]<EscapeNotation kNotation>() { return encode<kNotation>(text, options); });
}

std::unique_ptr<PieceConverter> make_escape_converter(EscapeNotation notation,
                                                      const EscapeOptions& options) {
  return escapes::with_notation(notation,
                                [&]<EscapeNotation kNotation>() -> std::unique_ptr<PieceConverter> {
                                  return std::make_unique<EscapeStream<kNotation>>(options);
                                });
}

std::unique_ptr<PieceConverter> make_u_escape_converter() {
  return std::make_unique<EscapeStream<EscapeNotation::kUEscape>>(EscapeOptions{});
}

std::unique_ptr<PieceConverter> make_decimal_reference_converter() {
  return std::make_unique<EscapeStream<EscapeNotation::kDecimalReference>>(EscapeOptions{});
}

std::unique_ptr<PieceConverter> make_hex_reference_converter() {
  return std::make_unique<EscapeStream<EscapeNotation::kHexReference>>(EscapeOptions{});
}

}  // namespace morvane

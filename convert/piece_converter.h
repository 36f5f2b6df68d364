// A procedure run over a text that arrives in pieces: front ends feed a large
// input piece by piece and keep memory flat. Feeding a text's pieces in order,
// cut anywhere, the last one marked, gives exactly the result of the whole text.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "convert_result.h"

namespace morvane {

class PieceConverter {
 public:
  virtual ~PieceConverter() = default;

  // Converts the next piece; `last` says the text ends with it. Returns false
  // on a failure: error() says why and position() where, as a code-unit
  // offset in the whole text. Call no more after a failure or the last piece.
  virtual bool convert(std::u16string_view piece, bool last) = 0;

  // The output of the last call, valid until the next one. The encoders make
  // ASCII, handed over as bytes; the decoders make UTF-16. The other is empty.
  [[nodiscard]] std::string_view ascii_output() const { return ascii_; }
  [[nodiscard]] std::u16string_view text_output() const { return text_; }

  [[nodiscard]] ConvertError error() const { return error_; }
  [[nodiscard]] std::size_t position() const { return position_; }

 protected:
  bool fail(ConvertError error, std::size_t position) {
    error_ = error;
    position_ = position;
    ascii_ = {};
    text_ = {};
    return false;
  }

  std::string_view ascii_;
  std::u16string_view text_;

 private:
  ConvertError error_ = ConvertError::kOk;
  std::size_t position_ = 0;
};

}  // namespace morvane

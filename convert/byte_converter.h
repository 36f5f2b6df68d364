// A procedure run straight from UTF-8 bytes to UTF-8 bytes, piece by piece:
// for procedures whose work is byte-wise, a front end that reads and writes
// UTF-8 skips both crossings to and from UTF-16.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert_result.h"

namespace morvane {

class ByteConverter {
 public:
  virtual ~ByteConverter() = default;

  // Converts the next piece of a valid UTF-8 text (cut anywhere, even inside a
  // character); `last` says the text ends with it. Gives the UTF-8 of what the
  // procedure's UTF-16 form gives for the same text. Returns false on a
  // failure: error() says why and position() where, as a UTF-16 code-unit
  // offset in the whole text, exactly as the UTF-16 form reports it. Call no
  // more after a failure or the last piece.
  virtual bool convert(std::string_view piece, bool last) = 0;

  // The output of the last call, valid until the next one.
  [[nodiscard]] std::string_view output() const { return output_; }

  [[nodiscard]] ConvertError error() const { return error_; }
  [[nodiscard]] std::size_t position() const { return position_; }

  // A converter that decodes every character may check the UTF-8 on the way
  // and spare the caller a pass of its own: it then takes any bytes, and
  // convert() returns false with malformed() set at the first sequence the
  // strict rules refuse, position() its byte offset in the whole input.
  [[nodiscard]] virtual bool checks_utf8() const { return false; }
  [[nodiscard]] bool malformed() const { return malformed_; }

  // Lone surrogates that the procedure made and wrote as U+FFFD so far, as
  // the crossing counts them on the UTF-16 path.
  [[nodiscard]] std::size_t replacements() const { return replacements_; }

 protected:
  bool fail(ConvertError error, std::size_t position) {
    error_ = error;
    position_ = position;
    output_ = {};
    return false;
  }

  bool fail_malformed(std::size_t byte_offset) {
    malformed_ = true;
    position_ = byte_offset;
    output_ = {};
    return false;
  }

  std::string_view output_;
  std::size_t replacements_ = 0;

 private:
  ConvertError error_ = ConvertError::kOk;
  std::size_t position_ = 0;
  bool malformed_ = false;
};

}  // namespace morvane

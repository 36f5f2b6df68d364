// Input in an encoding other than UTF-8, read through ICU's converters on
// Linux and the system's code pages on Windows, and handed on as UTF-8.
// Strict: a byte sequence that is not a character of the encoding stops the
// conversion, and its byte offset is kept.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert_input.h"
#include "failure.h"

namespace morvane {

class LegacyInput {
 public:
  // Fails when there is no converter of that name.
  MaybeFailure open(const std::string& name);

  // The encoding's name as the user gave it.
  [[nodiscard]] std::string name() const;

  // A source of UTF-8 over `raw`, a source of bytes in the encoding. It
  // fails (no value) at a bad sequence, and then bad_offset() says where.
  ByteSource utf8_over(ByteSource raw);

  [[nodiscard]] bool bad_sequence() const { return bad_offset_.has_value(); }
  [[nodiscard]] std::size_t bad_offset() const { return bad_offset_.value_or(0); }

  LegacyInput();
  ~LegacyInput();
  LegacyInput(const LegacyInput&) = delete;
  LegacyInput& operator=(const LegacyInput&) = delete;

 private:
  std::optional<std::size_t> fill(std::span<char> buffer, const ByteSource& raw);
  bool decode(const char* bytes, std::size_t size, bool flush);
  // Hands `units` on as UTF-8.
  void append_utf8(std::u16string_view units);
  static Failure unknown_encoding(const std::string& name);

  struct Converter;  // the platform's: input_encoding_icu.cpp or _win32.cpp

  std::string name_;
  std::unique_ptr<Converter> converter_;
  std::vector<char> raw_;
  std::u16string units_;
  std::string pending_;  // UTF-8 not yet handed on
  std::size_t handed_ = 0;
  std::size_t consumed_ = 0;  // bytes given to the converter
  bool ended_ = false;
  std::optional<std::size_t> bad_offset_;
};

// The names of the encodings this build can read, one per converter, sorted.
std::vector<std::string> encoding_names();

}  // namespace morvane

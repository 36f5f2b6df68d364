// Results and failures shared by every conversion procedure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

enum class ConvertError {
  kOk,                       // no failure
  kMalformedPercentEscape,   // "%" not followed by two hexadecimal digits
  kInvalidUtf8LeadByte,      // a byte that cannot start a UTF-8 sequence
  kIncompleteUtf8Sequence,   // a UTF-8 sequence cut short
  kInvalidUtf8Continuation,  // a continuation byte outside 0x80..0xBF
  kOverlongUtf8Sequence,     // a code point written with more bytes than it needs
  kEncodedSurrogate,         // a UTF-8 sequence that encodes U+D800..U+DFFF
  kCodePointTooLarge,        // a UTF-8 sequence above U+10FFFF
  kLoneSurrogate,            // a surrogate code unit without its partner
};

// A short English phrase for messages ("incomplete UTF-8 sequence").
std::string_view to_string(ConvertError error);

// The outcome of one procedure run. On failure `text` is empty and `position`
// is the index of the offending code unit in the input.
struct ConvertResult {
  std::u16string text;
  ConvertError error = ConvertError::kOk;
  std::size_t position = 0;

  [[nodiscard]] bool ok() const { return error == ConvertError::kOk; }

  static ConvertResult success(std::u16string text) { return {std::move(text)}; }
  static ConvertResult failure(ConvertError error, std::size_t position) {
    return {{}, error, position};
  }
};

}  // namespace morvane

/*
 * Maps each conversion error code to a fixed English phrase for messages shown to the user.
 */
#include "convert_result.h"

namespace morvane {

// The returned views point at string literals, so they stay valid for the whole program and need
// no freeing.
std::string_view to_string(ConvertError error) {
  switch (error) {
    case ConvertError::kOk:
      return "no error";
    case ConvertError::kMalformedPercentEscape:
      return "'%' not followed by two hexadecimal digits";
    case ConvertError::kInvalidUtf8LeadByte:
      return "invalid UTF-8 lead byte";
    case ConvertError::kIncompleteUtf8Sequence:
      return "incomplete UTF-8 sequence";
    case ConvertError::kInvalidUtf8Continuation:
      return "invalid UTF-8 continuation byte";
    case ConvertError::kOverlongUtf8Sequence:
      return "overlong UTF-8 sequence";
    case ConvertError::kEncodedSurrogate:
      return "encoded surrogate";
    case ConvertError::kCodePointTooLarge:
      return "code point above U+10FFFF";
    case ConvertError::kLoneSurrogate:
      return "lone surrogate";
  }
  // Reached when the value matches no case above, such as an integer cast to ConvertError.
  return "unknown error";
}

}  // namespace morvane

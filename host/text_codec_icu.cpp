// The calls into ICU under the crossing, for Linux; text_codec_win32.cpp
// makes the same calls into Windows, text_codec.cpp holds the rest.
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <string>

#include "failure.h"
#include "text_transcoder.h"
#include "unicode.h"

namespace morvane::transcode {
namespace {

// Ends the process through internal_error with the ICU call's name and ICU's own name for the
// status, so no ICU failure ever returns a result to the crossing.
[[noreturn]] void fail(const char* call, UErrorCode status) {
  internal_error(std::string(call) + ": " + u_errorName(status));
}

}  // namespace

std::optional<std::size_t> utf8_to_utf16_strict(std::string_view utf8, char16_t* out) {
  const auto size = static_cast<int32_t>(utf8.size());
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The capacity passed is the input's byte count, since each UTF-8 byte gives at most one UTF-16
  // unit; the crossing keeps `utf8` within kMaxTranscode, so the int32_t cast holds the size.
  u_strFromUTF8(out, size, &written, utf8.data(), size, &status);
  // Only bytes that do not form UTF-8 become nothing; any other ICU status ends the process on the
  // next line.
  if (status == U_INVALID_CHAR_FOUND) return std::nullopt;
  if (U_FAILURE(status)) fail("u_strFromUTF8", status);
  return static_cast<std::size_t>(written);
}

std::size_t utf8_to_utf16_with_replacement(std::string_view utf8, char16_t* out) {
  const auto size = static_cast<int32_t>(utf8.size());
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  // With a substitution character ICU writes U+FFFD in place of bad input instead of failing; the
  // count pointer is null because this form reports no replacements.
  u_strFromUTF8WithSub(out, size, &written, utf8.data(), size, unicode::kReplacementCharacter,
                       nullptr, &status);
  if (U_FAILURE(status)) fail("u_strFromUTF8WithSub", status);
  return static_cast<std::size_t>(written);
}

std::size_t utf16_to_utf8_with_replacement(std::u16string_view text, char* out,
                                           std::size_t& replacements) {
  const auto size = static_cast<int32_t>(text.size());
  int32_t written = 0;
  int32_t substitutions = 0;
  UErrorCode status = U_ZERO_ERROR;
  // Three bytes per unit is the worst case: a BMP unit such as u"中" gives three bytes, and a
  // surrogate pair gives four bytes for two units.
  u_strToUTF8WithSub(out, size * 3, &written, text.data(), size, unicode::kReplacementCharacter,
                     &substitutions, &status);
  if (U_FAILURE(status)) fail("u_strToUTF8WithSub", status);
  // Adds rather than assigns, so a caller converting a large text in slices sums the replacements
  // over all of them.
  replacements += static_cast<std::size_t>(substitutions);
  return static_cast<std::size_t>(written);
}

}  // namespace morvane::transcode

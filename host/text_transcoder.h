// The calls into the platform's transcoder under text_codec.cpp's crossing:
// ICU on Linux (text_codec_icu.cpp), Windows' own functions on Windows
// (text_codec_win32.cpp). Each takes at most kMaxTranscode units of whole
// characters, since both take int lengths, and an output with room for the
// worst case; the crossing cuts larger texts and copies plain ASCII itself.
// Both give one U+FFFD for each maximal subpart of bytes that do not form
// UTF-8 and for each lone surrogate.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace morvane::transcode {

inline constexpr std::size_t kMaxTranscode = std::size_t{1} << 28;

// `out` has room for one unit per byte. Nothing when `utf8` is not valid UTF-8.
std::optional<std::size_t> utf8_to_utf16_strict(std::string_view utf8, char16_t* out);
// The same with replacement.
std::size_t utf8_to_utf16_with_replacement(std::string_view utf8, char16_t* out);
// `out` has room for three bytes per unit; adds the lone surrogates replaced
// to `replacements`.
std::size_t utf16_to_utf8_with_replacement(std::u16string_view text, char* out,
                                           std::size_t& replacements);

}  // namespace morvane::transcode

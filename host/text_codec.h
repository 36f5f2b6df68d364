// The crossing between narrow text (UTF-8) and UTF-16 strings, and the same
// rules applied to UTF-16 text that never leaves UTF-16. Each name states its
// contract: strict (nothing on bad input), with replacement (U+FFFD for what
// does not form a character), up to zero (ends before the first zero unit),
// into (a caller's buffer).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "utf8.h"  // next_utf8_character, whole_characters

namespace morvane {

// The narrow crossing of the window's host: ends at the first zero byte or
// U+0000.
std::u16string convert_utf8_to_utf16_up_to_zero_with_replacement(std::string_view utf8);
std::string convert_utf16_to_utf8_up_to_zero_with_replacement(std::u16string_view text);

// The same rules without leaving UTF-16: the text ends before its first
// U+0000 and every lone surrogate becomes U+FFFD. Changes `text` in place.
void make_utf16_up_to_zero_with_replacement(std::u16string& text);
// True when `text` has no U+0000 and no lone surrogate, so that the rules
// above leave it as it is.
bool is_utf16_without_zero_or_lone_surrogate(std::u16string_view text);

// Whole-text forms for front ends that must lose nothing: U+0000 is an
// ordinary character here.
std::u16string convert_utf8_to_utf16_with_replacement(std::string_view utf8);

// Nothing when `utf8` is not valid UTF-8 (find_invalid_utf8 says where).
std::optional<std::u16string> convert_utf8_to_utf16_strict(std::string_view utf8);

struct Utf8Output {
  std::string text;
  std::size_t replacements = 0;  // lone surrogates written as U+FFFD
};
Utf8Output convert_utf16_to_utf8_with_replacement(std::u16string_view text);

// For front ends that write a large text in slices: `out` must hold 3 bytes
// per unit of `text`, or the process ends (internal_error). Returns the bytes
// written; adds the lone surrogates replaced to `replacements`.
std::size_t convert_utf16_to_utf8_with_replacement_into(std::u16string_view text,
                                                        std::span<char> out,
                                                        std::size_t& replacements);

// For front ends that convert input in slices: `out` must hold one unit per
// byte of `utf8`, or the process ends (internal_error). The units written, or
// nothing when `utf8` is not valid UTF-8 (find_invalid_utf8 says where).
std::optional<std::size_t> convert_utf8_to_utf16_strict_into(std::string_view utf8,
                                                             std::span<char16_t> out);

// The byte offset of the first byte that does not form UTF-8, or nothing for
// valid input.
std::optional<std::size_t> find_invalid_utf8(std::string_view bytes);

}  // namespace morvane

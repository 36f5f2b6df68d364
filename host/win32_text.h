// UTF-16 between UTF-8 (descriptions, arguments, messages), char16_t (the
// host) and the W functions (wchar_t, also UTF-16 on Windows), for every
// Windows file of the host, the command line and the window. Nothing uses a
// code page.
#pragma once

#include <string>
#include <string_view>

#include "text_codec.h"

namespace morvane::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wchar_t is a UTF-16 unit");

inline std::wstring wide(std::string_view utf8) {
  const std::u16string units = convert_utf8_to_utf16_with_replacement(utf8);
  return {units.begin(), units.end()};
}

inline std::string narrow(std::wstring_view units) {
  return convert_utf16_to_utf8_with_replacement(
             std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()))
      .text;
}

inline const wchar_t* as_wide(const char16_t* units) {
  return reinterpret_cast<const wchar_t*>(units);
}

}  // namespace morvane::win32

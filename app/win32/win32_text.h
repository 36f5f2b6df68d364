// UTF-16 between the description (UTF-8), the layer (char16_t) and the W
// functions (wchar_t, also UTF-16 on Windows). Nothing uses a code page.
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

inline const wchar_t* as_wide(const char16_t* units) {
  return reinterpret_cast<const wchar_t*>(units);
}

}  // namespace morvane::win32

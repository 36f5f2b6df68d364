// Windows' own text for its error codes, in the user's language, as UTF-8.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "failure.h"
#include "win32_text.h"

namespace morvane {

Failure system_failure(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer != nullptr ? buffer : L"", length);
  LocalFree(buffer);
  // The system's texts end with a full stop and CR LF.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return {code, "error " + std::to_string(code)};
  return {code, win32::narrow(text)};
}

Failure last_system_failure() {
  return system_failure(static_cast<int>(GetLastError()));
}

}  // namespace morvane

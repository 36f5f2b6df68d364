// A clipboard owner for the window test under Wine: it takes the clipboard,
// fills it, says "held" on standard output, and keeps it open for a while,
// as a program that misbehaves (or is merely slow) does.
//   clipboard_holder.exe MILLISECONDS text TEXT   Unicode text
//   clipboard_holder.exe MILLISECONDS none        a private format only
//   clipboard_holder.exe 0 private               says "private" or "gone":
//                                                whether the clipboard still
//                                                offers that format
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || (std::wcscmp(argv[2], L"text") == 0 && argc < 4)) {
    std::fputs("usage: clipboard_holder MILLISECONDS text TEXT | none | private\n", stderr);
    return 2;
  }
  const UINT private_format = RegisterClipboardFormatW(L"Morvane test data");
  if (std::wcscmp(argv[2], L"private") == 0) {
    std::puts(IsClipboardFormatAvailable(private_format) ? "private" : "gone");
    return 0;
  }
  const DWORD hold = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  if (!OpenClipboard(nullptr) || !EmptyClipboard()) return 1;
  const bool text = std::wcscmp(argv[2], L"text") == 0;
  const std::size_t bytes = text ? (std::wcslen(argv[3]) + 1) * sizeof(wchar_t) : 4;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (memory == nullptr) return 1;
  if (text) {
    std::memcpy(GlobalLock(memory), argv[3], bytes);
    GlobalUnlock(memory);
  }
  const UINT format = text ? CF_UNICODETEXT : private_format;
  if (SetClipboardData(format, memory) == nullptr) return 1;
  std::puts("held");
  std::fflush(stdout);
  Sleep(hold);
  CloseClipboard();
  return 0;
}

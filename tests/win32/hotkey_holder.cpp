// Another program that holds one of the resident's hotkeys, for the tray
// test under Wine: it registers Ctrl+Shift+Alt+KEY, says "held" on standard
// output (or "not held" and exits 1), and keeps it for a while.
//   hotkey_holder.exe KEY MILLISECONDS
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || std::wcslen(argv[1]) != 1) {
    std::fputs("usage: hotkey_holder KEY MILLISECONDS\n", stderr);
    return 2;
  }
  const auto key = static_cast<UINT>(argv[1][0]);
  const DWORD hold = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  if (!RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_SHIFT | MOD_ALT | MOD_NOREPEAT, key)) {
    std::puts("not held");
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  Sleep(hold);
  UnregisterHotKey(nullptr, 1);
  return 0;
}

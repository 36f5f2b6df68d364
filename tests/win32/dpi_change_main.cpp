// morvane.exe as the tests build it a second time: once the window is shown
// and described, it is told of the DPI that MORVANE_WIN32_DPI_CHANGE names, as
// Windows tells it when it moves to a monitor of that DPI, and described
// again; and it shows the tip in the file MORVANE_WIN32_TIP names at the
// result box, as after a failed conversion. The shipped program has no such
// hooks.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "main_window.h"
#include "start.h"
#include "test_report.h"
#include "window_description.h"

namespace {

UINT dpi_from_environment() {
  const wchar_t* dpi = _wgetenv(L"MORVANE_WIN32_DPI_CHANGE");
  return dpi == nullptr ? 0 : static_cast<UINT>(std::wcstoul(dpi, nullptr, 10));
}

void tell_dpi_change(morvane::win32::MainWindow& window, morvane::win32::TestReport* report) {
  const UINT dpi = dpi_from_environment();
  if (dpi == 0) return;
  // What Windows sends: the new DPI and a rectangle of the window's size
  // scaled to it, at the same corner.
  RECT suggested{};
  GetWindowRect(window.handle(), &suggested);
  const auto scale = [&](LONG n) {
    return MulDiv(n, static_cast<int>(dpi), static_cast<int>(window.dpi()));
  };
  suggested.right = suggested.left + scale(suggested.right - suggested.left);
  suggested.bottom = suggested.top + scale(suggested.bottom - suggested.top);
  SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(&suggested));
  if (report != nullptr) report->describe(window);
}

void show_tip(morvane::win32::MainWindow& window) {
  // A file of UTF-8: a variable's value would pass through the locale's
  // code page on its way into the program.
  const wchar_t* path = _wgetenv(L"MORVANE_WIN32_TIP");
  if (path == nullptr || *path == L'\0') return;
  std::FILE* file = _wfopen(path, L"rb");
  if (file == nullptr) return;
  char utf8[1024] = {};
  const std::size_t size = std::fread(utf8, 1, sizeof utf8 - 1, file);
  std::fclose(file);
  wchar_t text[1024] = {};
  MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(size), text, 1023);
  window.show_tip(morvane::control::kResultBox, reinterpret_cast<const char16_t*>(text));
}

void after_shown(morvane::win32::MainWindow& window, morvane::win32::TestReport* report) {
  tell_dpi_change(window, report);
  show_tip(window);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return morvane::win32::run_window_program(instance, after_shown);
}

// morvane.exe as the tests build it a second time: once the window is shown
// and described, it is told of the DPI that MORVANE_WIN32_DPI_CHANGE names, as
// Windows tells it when it moves to a monitor of that DPI, and described
// again. The shipped program has no such hook.
#include <windows.h>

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

void after_shown(morvane::win32::MainWindow& window, morvane::win32::TestReport* report) {
  tell_dpi_change(window, report);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return morvane::win32::run_window_program(instance, after_shown);
}

// Start-up on Windows: COM and OLE on the main thread, the window from its
// description, the message loop; exit status 0 after a close, -1 (255) when
// the window cannot be built.
#include <ole2.h>
#include <windows.h>

#include <exception>

#include "main_window.h"
#include "test_report.h"

namespace {

constexpr int kExitWindowNotBuilt = -1;

// Uninitialises OLE when start-up ends, however it ends.
struct OleScope {
  bool initialised = SUCCEEDED(OleInitialize(nullptr));
  ~OleScope() {
    if (initialised) OleUninitialize();
  }
};

int run(HINSTANCE instance) {
  const OleScope ole;
  auto window = morvane::win32::MainWindow::build(instance, morvane::main_window_description());
  if (!window) return kExitWindowNotBuilt;
  const auto report = morvane::win32::TestReport::from_environment();
  if (report) {
    report->describe(*window);
    if (const UINT dpi = morvane::win32::TestReport::dpi_change(); dpi != 0) {
      // What Windows sends on a move to a monitor of `dpi`: the new DPI and
      // a rectangle of the window's size scaled to it, at the same corner.
      RECT suggested{};
      GetWindowRect(window->handle(), &suggested);
      const auto scale = [&](LONG n) {
        return MulDiv(n, static_cast<int>(dpi), static_cast<int>(window->dpi()));
      };
      suggested.right = suggested.left + scale(suggested.right - suggested.left);
      suggested.bottom = suggested.top + scale(suggested.bottom - suggested.top);
      SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
      report->describe(*window);
    }
    window->set_click_observer([&report](std::string_view name) { report->note_click(name); });
  }

  MSG message{};
  int status = 0;
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) break;
    const ULONGLONG start = report ? GetTickCount64() : 0;
    if (!window->pre_translate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (report && window->handle() != nullptr) {
      report->note_busy(*window, message, GetTickCount64() - start);
      report->note_focus(*window);
    }
  }
  return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  try {
    return run(instance);
  } catch (const std::exception&) {
    return kExitWindowNotBuilt;
  }
}

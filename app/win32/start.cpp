#include "start.h"

#include <ole2.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <variant>

#include "failure.h"
#include "main_window.h"
#include "test_report.h"
#include "win32_text.h"

namespace morvane::win32 {
namespace {

constexpr int kExitWindowNotBuilt = -1;

// Uninitialises OLE when start-up ends, however it ends.
struct OleScope {
  bool initialised = SUCCEEDED(OleInitialize(nullptr));
  ~OleScope() {
    if (initialised) OleUninitialize();
  }
};

// The one line the Linux window writes too, on stderr (seen where the
// program was started from a console or with its output redirected) and in a
// message box for everyone else.
int window_not_built(const Failure& why) {
  const std::string line = "morvane: cannot open the window: " + why.text;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, wide(line).c_str(), L"Morvane", MB_OK | MB_ICONERROR);
  return kExitWindowNotBuilt;
}

int run_message_loop(MainWindow& window, TestReport* report) {
  MSG message{};
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 0;
    const ULONGLONG start = report != nullptr ? GetTickCount64() : 0;
    if (!window.pre_translate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (report != nullptr && window.handle() != nullptr) {
      report->note_busy(window, message, GetTickCount64() - start);
      report->note_focus(window);
    }
  }
}

// The window, or why it could not be built (a throw included: no memory for
// the host, say).
std::variant<std::unique_ptr<MainWindow>, Failure> build_window(HINSTANCE instance) {
  try {
    return MainWindow::build(instance, main_window_description());
  } catch (const std::bad_alloc&) {
    return system_failure(ERROR_NOT_ENOUGH_MEMORY);
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

}  // namespace

int run_window_program(HINSTANCE instance, AfterShown after_shown) {
  const OleScope ole;
  auto built = build_window(instance);
  if (const Failure* why = std::get_if<Failure>(&built)) return window_not_built(*why);
  MainWindow& window = *std::get<std::unique_ptr<MainWindow>>(built);
  const std::unique_ptr<TestReport> report = TestReport::from_environment();
  if (report) {
    report->describe(window);
    window.set_click_observer([&report](std::string_view name) { report->note_click(name); });
    window.set_tip_observer([&report](std::string_view box, std::u16string_view text,
                                      bool visible) { report->note_tip(box, text, visible); });
  }
  if (after_shown != nullptr) after_shown(window, report.get());
  return run_message_loop(window, report.get());
}

}  // namespace morvane::win32

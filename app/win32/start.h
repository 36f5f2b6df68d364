// Start-up of the window program, shared by morvane.exe and the test build
// that also simulates a move to another monitor: COM and OLE on the main
// thread, the window from its description, the message loop.
#pragma once

#include <windows.h>

namespace morvane::win32 {

class MainWindow;
class TestReport;

// Runs once the window is shown, before the message loop; `report` is the
// test hook's report, or null.
using AfterShown = void (*)(MainWindow& window, TestReport* report);

// The exit status: 0 after a close; -1 (255) when the window cannot be
// built, once the system's reason has been shown in a message box and
// written to stderr.
int run_window_program(HINSTANCE instance, AfterShown after_shown = nullptr);

}  // namespace morvane::win32

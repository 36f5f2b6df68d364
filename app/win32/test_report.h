// A test hook: with MORVANE_WIN32_REPORT naming a file, the program writes
// there what a test cannot read from outside under Wine, whose child windows
// are not X windows: the window's outer rectangle, the client origin, every
// child window's name, class, client place, font height, the width of a CJK
// character in that font, the height of its text wrapped at its width and the
// font's face (and the face drawn) in EnumChildWindows order, each label's lines, and the DPI its
// places are scaled for, the control that has the focus each time it changes, each button clicked,
// each tip shown or hidden, and any message that kept the window busy for 50 ms or more (or as many
// as MORVANE_WIN32_BUSY_MS says). UTF-8, one line each.
#pragma once

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string_view>

namespace morvane::win32 {

class MainWindow;

class TestReport {
 public:
  // Null unless the variable is set.
  static std::unique_ptr<TestReport> from_environment();
  ~TestReport();

  void describe(const MainWindow& window);
  // Called after every message: a line when the focus has moved.
  void note_focus(const MainWindow& window);
  void note_click(std::string_view name);
  // A tip shown at a box, or hidden (an empty box).
  void note_tip(std::string_view box, std::u16string_view text, bool visible);
  // A line for a message that kept the window busy for long (a command).
  void note_busy(const MainWindow& window, const MSG& message, unsigned long long milliseconds);

 private:
  explicit TestReport(std::FILE* file) : file_(file) {}
  std::FILE* file_;
  HWND last_focus_ = nullptr;
};

}  // namespace morvane::win32

// Prints the window's described caption, size and control places as shell
// assignments, so that scripts driving the real window take them from the
// description instead of copying numbers:
//   eval "$(morvane-places)"; echo "$paste_button"   # 700 10 80 30
//                             echo "$paste_button_name"   # 按钮_粘贴
#include <cstdio>

#include "window_description.h"

int main() {
  const morvane::WindowDescription& window = morvane::main_window_description();
  // The caption is plain ASCII, so it needs no quoting beyond the single quotes.
  std::printf("caption='%.*s'\nwindow_size='%d %d'\n", static_cast<int>(window.caption.size()),
              window.caption.data(), window.width, window.height);
  // Focus positions let scripts reach a control with Tab and Shift+Tab where
  // they cannot click (under a Wayland compositor, which places the window).
  int focus = 0;
  for (const morvane::ControlDescription& control : window.controls) {
    if (!control.script_name.empty()) {
      const morvane::Place& place = control.place;
      const auto variable = static_cast<int>(control.script_name.size());
      const char* name = control.script_name.data();
      std::printf("%.*s='%d %d %d %d'\n%.*s_focus=%d\n%.*s_name='%.*s'\n", variable, name,
                  place.left, place.top, place.width, place.height, variable, name, focus, variable,
                  name, static_cast<int>(control.name.size()), control.name.data());
    }
    if (control.takes_focus) ++focus;
  }
  std::printf("focus_count=%d\n", focus);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

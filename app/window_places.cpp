// Prints the window's described caption, size and control places as shell
// assignments, so that scripts driving the real window take them from the
// description instead of copying numbers:
//   eval "$(morvane-places)"; echo "$paste_button"   # 700 10 80 30
//                             echo "$paste_button_name"   # 按钮_粘贴
#include <cstdio>
#include <string_view>

#include "window_description.h"

namespace {

struct ScriptName {
  std::string_view control;
  const char* variable;
};

// The controls the scripts click or look at, under names a shell accepts.
constexpr ScriptName kScriptNames[] = {
    {morvane::control::kSourceBox, "source_box"},
    {morvane::control::kResultBox, "result_box"},
    {morvane::control::kUnicodeButton, "unicode_button"},
    {morvane::control::kAsciiButton, "ascii_button"},
    {morvane::control::kUtf8Button, "utf8_button"},
    {morvane::control::kReconvertButton, "reconvert_button"},
    {morvane::control::kEncodeUrlButton, "encode_url_button"},
    {morvane::control::kDecodeUrlButton, "decode_url_button"},
    {morvane::control::kPasteButton, "paste_button"},
    {morvane::control::kCopyButton, "copy_button"},
    {morvane::control::kUnicodeChainButton, "unicode_chain_button"},
    {morvane::control::kAsciiChainButton, "ascii_chain_button"},
    {morvane::control::kUtf8ChainButton, "utf8_chain_button"},
    {morvane::control::kSourceLabel, "source_label"},
    {morvane::control::kChainLabel, "chain_label"},
};

}  // namespace

int main() {
  const morvane::WindowDescription& window = morvane::main_window_description();
  // The caption is plain ASCII, so it needs no quoting beyond the single quotes.
  std::printf("caption='%.*s'\nwindow_size='%d %d'\n", static_cast<int>(window.caption.size()),
              window.caption.data(), window.width, window.height);
  // Focus positions let scripts reach a control with Tab and Shift+Tab where
  // they cannot click (under a Wayland compositor, which places the window).
  int focus_count = 0;
  for (const morvane::ControlDescription& control : window.controls) {
    if (control.takes_focus) ++focus_count;
  }
  std::printf("focus_count=%d\n", focus_count);
  for (const ScriptName& name : kScriptNames) {
    const morvane::ControlDescription* control = morvane::find_control(window, name.control);
    if (control == nullptr) return 1;
    const morvane::Place& place = control->place;
    int focus = 0;
    for (const morvane::ControlDescription& other : window.controls) {
      if (&other == control) break;
      if (other.takes_focus) ++focus;
    }
    std::printf("%s='%d %d %d %d'\n%s_focus=%d\n%s_name='%.*s'\n", name.variable, place.left,
                place.top, place.width, place.height, name.variable, focus, name.variable,
                static_cast<int>(control->name.size()), control->name.data());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// The commands of the eleven buttons and the window's created handler: plain
// routines that read the boxes, call the script host or the clipboard, and
// write back. None keeps state between presses and none shows anything but
// the boxes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "window_description.h"
#include "window_layer.h"

namespace morvane {

// A procedure name fixed at compile time, so that each conversion command
// is a plain routine of its own.
template <std::size_t N>
struct ProcedureName {
  constexpr ProcedureName(const char (&name)[N]) { std::copy_n(name, N, text); }
  [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
  char text[N];
};

// AddCode of the procedure's source text on every press, then Run on the
// source box's text; the result replaces the result box, no text empties it,
// and a failed procedure also says why beside the result box.
void convert_with(WindowLayer& window, std::string_view procedure);

template <ProcedureName kProcedure>
void convert_with(WindowLayer& window) {
  convert_with(window, kProcedure.view());
}

// The clipboard's text replaces the source box; no text empties it. A failed
// read leaves the box as it was. Answers what the read found.
ClipboardState paste_from_clipboard(WindowLayer& window);
void paste(WindowLayer& window);

// The result box's text replaces the clipboard's content.
void copy(WindowLayer& window);

// Paste, the conversion, then copy, each step seeing what the last one left.
// After a failed read nothing further runs, and a clipboard with no text (an
// image, files) is not copied over: the clipboard keeps what the user put there.
template <Handler kConvert>
void paste_convert_copy(WindowLayer& window) {
  const ClipboardState pasted = paste_from_clipboard(window);
  if (pasted == ClipboardState::kFailed) return;
  kConvert(window);
  if (pasted == ClipboardState::kText) copy(window);
}

// The caret goes to the end of the source box.
void on_main_window_created(WindowLayer& window);

}  // namespace morvane

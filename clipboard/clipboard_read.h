// What reading a clipboard found, for every platform's window and for the
// command line: one state, whoever reads.
#pragma once

#include <string>

namespace morvane {

// A failed read (no answer, a broken transfer, too much text, a form that
// cannot be decoded) is not an empty clipboard: nothing may be overwritten
// with it.
enum class ClipboardState {
  kText,    // the clipboard's text, possibly empty
  kNoText,  // empty, or holding no text form at all (an image, files)
  kFailed,
};

// A read as the windows take it: UTF-16.
struct ClipboardRead {
  ClipboardState state = ClipboardState::kFailed;
  std::u16string text;
};

}  // namespace morvane

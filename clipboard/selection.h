// What the clipboard code passes around: which selection, and what reading
// it gave.
#pragma once

#include <string>

#include "clipboard_read.h"
#include "failure.h"

namespace morvane {

enum class Selection {
  kClipboard,  // CLIPBOARD: what Ctrl+C and Ctrl+V use
  kPrimary,    // PRIMARY: the text last selected
};

// A read as the command line takes it: UTF-8, with the reader's reason.
struct ClipboardText {
  ClipboardState status = ClipboardState::kFailed;
  std::string text;    // UTF-8, with kText
  std::string reason;  // with kFailed, when the reader knows more than "failed"
};

// The outcome of putting text on a selection from a serving process.
struct SelectionOwnership {
  MaybeFailure failure;  // nothing when the server owns the selection
  int server_pid = 0;    // the serving process (not the caller's child)
};

}  // namespace morvane

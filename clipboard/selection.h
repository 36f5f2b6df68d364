// What the clipboard code passes around: which selection, and what reading
// it gave.
#pragma once

#include <string>

#include "failure.h"

namespace morvane {

enum class Selection {
  kClipboard,  // CLIPBOARD: what Ctrl+C and Ctrl+V use
  kPrimary,    // PRIMARY: the text last selected
};

enum class ClipboardRead {
  kText,    // `text` holds the selection's text
  kNoText,  // no owner, or nothing offered as text (an image, files)
  kFailed,  // the owner misbehaved, went quiet, or sent too much
};

struct ClipboardText {
  ClipboardRead status = ClipboardRead::kFailed;
  std::string text;    // UTF-8, with kText
  std::string reason;  // with kFailed, when the reader knows more than "failed"
};

// The outcome of putting text on a selection from a serving process.
struct SelectionOwnership {
  MaybeFailure failure;  // nothing when the server owns the selection
  int server_pid = 0;    // the serving process (not the caller's child)
};

}  // namespace morvane

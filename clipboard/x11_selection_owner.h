// Puts text on an X11 selection the way xclip does: a child process that
// leaves the caller's session owns the selection and answers other programs'
// requests, and ends as soon as another client takes the selection over. The
// caller gets control back once the child owns it, so a short-lived command
// can leave its result on the clipboard.
//
// The child answers TARGETS, TIMESTAMP, MULTIPLE, UTF8_STRING,
// text/plain;charset=utf-8 and, when every character is Latin-1, STRING;
// large texts go in pieces (INCR). Owning CLIPBOARD, it also hands the text
// to a running clipboard manager (SAVE_TARGETS on CLIPBOARD_MANAGER), which
// keeps it should the child be ended some other way.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "selection.h"

namespace morvane {

struct X11OwnerLimits {
  // Longest wait for the child to connect and own the selection.
  std::chrono::milliseconds ready{5000};
  // How long a piece of a large text may wait for its requestor.
  std::chrono::milliseconds transfer_idle{10000};
  // How long the child listens for the clipboard manager's answer.
  std::chrono::milliseconds manager{5000};
  // Texts longer than this go in pieces of this size.
  std::size_t piece_bytes = std::size_t{256} << 10;
};

// Owns `selection` on the display named by DISPLAY with `utf8` from a
// detached child. Call from a single-threaded process: it forks.
SelectionOwnership own_x11_selection(Selection selection, std::string_view utf8,
                                     const X11OwnerLimits& limits = {});

// The text as Latin-1 bytes (the X11 STRING form), or nothing when a
// character lies beyond U+00FF or the bytes are not UTF-8.
std::optional<std::string> latin1_from_utf8(std::string_view utf8);

}  // namespace morvane

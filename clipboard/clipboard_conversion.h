// Converts the text on the clipboard (or the selected text) in place: read
// it, convert it, put the result back. Failure leaves the clipboard as it
// was: the reason goes to standard error and, when standard error is not a
// terminal (a program started from a shortcut), to a desktop notification.
//
// How the text is read and converted is the caller's: the reader and the
// converter are passed in. The result is written by the platform's owner
// (X11 through DISPLAY) unless the request names another writer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "failure.h"
#include "selection.h"

namespace morvane {

// The exit statuses of a clipboard conversion.
inline constexpr int kClipboardConverted = 0;
inline constexpr int kClipboardLeftAsItWas = 1;
inline constexpr int kNoClipboardAccess = 2;  // no X11 display and no usable Wayland protocol

// Reads the selection's text; called once, before anything is written.
using ClipboardReader = std::function<ClipboardText(Selection)>;

// The converted text (UTF-8), or why the text could not be converted.
using ConvertedText = std::variant<std::string, Failure>;
using ClipboardConverter = std::function<ConvertedText(std::string_view utf8)>;

// Puts the result on the selection; returns once it is there for others.
using ClipboardWriter = std::function<MaybeFailure(Selection, std::string_view utf8)>;

enum class FailureNotice {
  kWhenNotATerminal,  // a notification when standard error is not a terminal
  kNever,
};

struct ClipboardRequest {
  Selection selection = Selection::kClipboard;
  std::string program = "morvane-convert";  // starts each message on standard error
  FailureNotice notice = FailureNotice::kWhenNotATerminal;
  ClipboardWriter write;  // empty: the X11 owner (own_x11_selection)
};

// Reads with `read`, converts with `convert`, writes the result; returns one
// of the statuses above. Call from a single-threaded process (the X11 owner
// forks).
int convert_clipboard(const ClipboardRequest& request, const ClipboardReader& read,
                      const ClipboardConverter& convert);

}  // namespace morvane

// Converts the text on the clipboard (or the selected text) in place: read
// it, convert it, put the result back. Failure leaves the clipboard as it
// was: the reason goes to standard error and, when standard error is not a
// terminal (a program started from a shortcut), to a desktop notification.
//
// X11 serves wherever DISPLAY is set (XWayland included); without it, a
// native Wayland compositor's data-control protocol. The converter is the
// caller's, and so is the X11 reader (the bounded one the window uses); on
// Wayland the data-control reader here reads. The result is written by the
// platform's owner unless the request names another writer.
#pragma once

#include <functional>
#include <optional>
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

enum class ClipboardPlatform {
  kX11,      // DISPLAY is set
  kWayland,  // no DISPLAY; the compositor offers a data-control protocol
};

// Where `selection` is reached, or why it cannot be (which is status 2).
std::variant<ClipboardPlatform, Failure> find_clipboard_platform(Selection selection);

// Reads an X11 selection's text; called once, before anything is written.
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
  Selection selection = Selection::kClipboard;  // read
  // Written; nothing: the selection read. The selected text (PRIMARY) is
  // converted onto CLIPBOARD, where a paste takes it from.
  std::optional<Selection> destination;
  std::string program = "morvane-convert";  // starts each message on standard error
  FailureNotice notice = FailureNotice::kWhenNotATerminal;
  ClipboardWriter write;  // empty: own_x11_selection or own_wayland_selection
};

// Reads (with `read_x11` on X11), converts with `convert`, writes the
// result; returns one of the statuses above. Call from a single-threaded
// process (the owners fork).
int convert_clipboard(const ClipboardRequest& request, const ClipboardReader& read_x11,
                      const ClipboardConverter& convert);

}  // namespace morvane

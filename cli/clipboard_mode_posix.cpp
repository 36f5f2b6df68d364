// On Linux: X11 (XWayland included) through the bounded reader the window
// uses, else a Wayland compositor's data-control protocol.
#include <cstdlib>

#include "clipboard_conversion.h"
#include "clipboard_mode.h"
#include "platform.h"
#include "selection_server.h"
#include "text_codec.h"
#include "x11_paste.h"
#include "x11_selection_reader.h"

namespace morvane::cli {
namespace {

// An empty value counts as unset, so DISPLAY set to nothing is treated as no X display.
bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

int convert_clipboard_in_place(const ConversionScript& procedure, const EscapeOptions& options,
                               ClipboardSource source, bool paste) {
  // Only X11 lets a client type into another's window (XTest); Wayland
  // compositors keep that to themselves.
  if (paste && !is_set("DISPLAY")) {
    // This is refused before anything is read, so the clipboard stays as it was.
    write_stderr(
        "morvane-convert: --paste needs X11 or XWayland (the XTest extension); a native Wayland "
        "session offers no way to type into another program\n");
    return 2;
  }
  ClipboardRequest request;
  // Reading comes from PRIMARY or CLIPBOARD, but the result is always written to CLIPBOARD, so
  // with --selection the primary selection itself is left unchanged.
  request.selection =
      source == ClipboardSource::kSelection ? Selection::kPrimary : Selection::kClipboard;
  request.destination = Selection::kClipboard;
  // Any state other than text is passed on with no text. Text is crossed from UTF-16 to UTF-8, and
  // unpaired surrogates are replaced rather than failing.
  const auto read_x11 = [](Selection selection) -> ClipboardText {
    const ClipboardRead read = read_x11_selection(selection, wait_until_readable);
    if (read.state != ClipboardState::kText) return {read.state, {}, {}};
    return {ClipboardState::kText, convert_utf16_to_utf8_with_replacement(read.text).text, {}};
  };
  const int status =
      convert_clipboard(request, read_x11, [&](std::string_view utf8) -> ConvertedText {
        auto converted = convert_text(procedure, options, utf8);
        if (auto* text = std::get_if<std::string>(&converted)) return std::move(*text);
        return std::get<Failure>(std::move(converted));
      });
  if (status != 0 || !paste) return status;
  // The paste is tried only after a successful write. If it fails, the result stays on the
  // clipboard and the status is 1.
  if (const MaybeFailure failure = paste_into_focused_window_x11()) {
    write_stderr("morvane-convert: the result is on the clipboard but was not pasted: " +
                 failure->text + "\n");
    return 1;
  }
  return 0;
}

}  // namespace morvane::cli

// On Linux: X11 (XWayland included) through the bounded reader the window
// uses, else a Wayland compositor's data-control protocol.
#include "clipboard_conversion.h"
#include "clipboard_mode.h"
#include "selection_server.h"
#include "text_codec.h"
#include "x11_selection_reader.h"

namespace morvane::cli {

int convert_clipboard_in_place(const ConversionScript& procedure, const EscapeOptions& options,
                               ClipboardSource source) {
  ClipboardRequest request;
  request.selection =
      source == ClipboardSource::kSelection ? Selection::kPrimary : Selection::kClipboard;
  request.destination = Selection::kClipboard;
  const auto read_x11 = [](Selection selection) -> ClipboardText {
    const ClipboardRead read = read_x11_selection(selection, wait_until_readable);
    if (read.state != ClipboardState::kText) return {read.state, {}, {}};
    return {ClipboardState::kText, convert_utf16_to_utf8_with_replacement(read.text).text, {}};
  };
  return convert_clipboard(request, read_x11, [&](std::string_view utf8) -> ConvertedText {
    auto converted = convert_text(procedure, options, utf8);
    if (auto* text = std::get_if<std::string>(&converted)) return std::move(*text);
    return std::get<Failure>(std::move(converted));
  });
}

}  // namespace morvane::cli

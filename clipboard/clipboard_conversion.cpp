#include "clipboard_conversion.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "desktop_notification.h"
#include "text_codec.h"
#include "wayland_data_control.h"
#include "x11_selection_owner.h"

namespace morvane {
namespace {

bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

std::string_view where(Selection selection) {
  return selection == Selection::kClipboard ? "the clipboard" : "the selection";
}

int report(const ClipboardRequest& request, int status, std::string_view reason) {
  const std::string line = request.program + ": " + std::string(reason) + "\n";
  for (std::string_view rest = line; !rest.empty();) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (request.notice == FailureNotice::kWhenNotATerminal && ::isatty(STDERR_FILENO) == 0) {
    const std::string summary =
        status == kNoClipboardAccess
            ? "Cannot reach " + std::string(where(request.selection))
            : "Nothing converted: " + std::string(where(request.selection)) + " is left as it was";
    notify_desktop({request.program, summary, std::string(reason)});  // shown where it can be
  }
  return status;
}

}  // namespace

std::variant<ClipboardPlatform, Failure> find_clipboard_platform(Selection selection) {
  if (is_set("DISPLAY")) return ClipboardPlatform::kX11;
  if (!is_set("WAYLAND_DISPLAY")) {
    return failure("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  }
  const auto protocol = find_wayland_data_control(selection);
  if (const Failure* failed = std::get_if<Failure>(&protocol)) {
    return failure("DISPLAY is not set (no XWayland) and " + failed->text);
  }
  return ClipboardPlatform::kWayland;
}

int convert_clipboard(const ClipboardRequest& request, const ClipboardReader& read_x11,
                      const ClipboardConverter& convert) {
  const auto found = find_clipboard_platform(request.selection);
  if (const Failure* missing = std::get_if<Failure>(&found)) {
    return report(request, kNoClipboardAccess, missing->text);
  }
  const ClipboardPlatform platform = std::get<ClipboardPlatform>(found);
  const std::string_view place = where(request.selection);

  ClipboardText source = platform == ClipboardPlatform::kX11
                             ? read_x11(request.selection)
                             : read_wayland_selection(request.selection);
  if (source.status == ClipboardState::kFailed) {
    return report(request, kClipboardLeftAsItWas,
                  source.reason.empty() ? "cannot read " + std::string(place) : source.reason);
  }
  if (source.status == ClipboardState::kNoText || source.text.empty()) {
    return report(request, kClipboardLeftAsItWas, std::string(place) + " holds no text");
  }
  if (const auto bad = find_invalid_utf8(source.text)) {
    return report(
        request, kClipboardLeftAsItWas,
        "the text on " + std::string(place) + " is not UTF-8 (byte " + std::to_string(*bad) + ")");
  }

  ConvertedText converted = convert(source.text);
  if (const Failure* failed = std::get_if<Failure>(&converted)) {
    return report(request, kClipboardLeftAsItWas, failed->text);
  }
  const std::string& result = std::get<std::string>(converted);
  if (find_invalid_utf8(result)) {
    return report(request, kClipboardLeftAsItWas, "the conversion made text that is not UTF-8");
  }

  const Selection destination = request.destination.value_or(request.selection);
  MaybeFailure written;
  if (request.write) {
    written = request.write(destination, result);
  } else if (platform == ClipboardPlatform::kX11) {
    written = own_x11_selection(destination, result).failure;
  } else {
    written = own_wayland_selection(destination, result).failure;
  }
  if (written) {
    return report(
        request, kClipboardLeftAsItWas,
        "cannot put the result on " + std::string(where(destination)) + ": " + written->text);
  }
  return kClipboardConverted;
}

}  // namespace morvane

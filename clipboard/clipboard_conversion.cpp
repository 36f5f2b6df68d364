#include "clipboard_conversion.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "desktop_notification.h"
#include "text_codec.h"
#include "x11_selection_owner.h"

namespace morvane {
namespace {

bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Why the selection cannot be reached at all, or nothing when X11 can.
std::optional<std::string> missing_access() {
  if (is_set("DISPLAY")) return std::nullopt;
  if (is_set("WAYLAND_DISPLAY")) {
    return "no X11 display (DISPLAY is not set) and no support here for the Wayland clipboard "
           "protocols (ext-data-control-v1, wlr-data-control-unstable-v1); run it where XWayland "
           "is, with DISPLAY set";
  }
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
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

int convert_clipboard(const ClipboardRequest& request, const ClipboardReader& read,
                      const ClipboardConverter& convert) {
  const bool own_writer = !request.write;
  if (own_writer) {
    if (const std::optional<std::string> missing = missing_access()) {
      return report(request, kNoClipboardAccess, *missing);
    }
  }
  const std::string_view place = where(request.selection);

  ClipboardText source = read(request.selection);
  if (source.status == ClipboardRead::kFailed) {
    return report(request, kClipboardLeftAsItWas,
                  source.reason.empty() ? "cannot read " + std::string(place) : source.reason);
  }
  if (source.status == ClipboardRead::kNoText || source.text.empty()) {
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

  const MaybeFailure written = own_writer ? own_x11_selection(request.selection, result).failure
                                          : request.write(request.selection, result);
  if (written) {
    return report(request, kClipboardLeftAsItWas,
                  "cannot put the result on " + std::string(place) + ": " + written->text);
  }
  return kClipboardConverted;
}

}  // namespace morvane

#include "clipboard_mode.h"
#include "platform.h"

namespace morvane::cli {

// The Windows clipboard in place comes with the resident in the notification
// area; until then the option says so instead of doing nothing.
int convert_clipboard_in_place(const ConversionScript&, const EscapeOptions&, ClipboardSource,
                               bool) {
  write_stderr("morvane-convert: --clipboard and --selection are not available on Windows yet\n");
  return 2;
}

}  // namespace morvane::cli

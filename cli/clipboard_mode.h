// morvane-convert --clipboard and --selection: the clipboard's text (or the
// selected text) converted in place, for desktop shortcuts.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "conversion_script.h"
#include "escape_options.h"
#include "failure.h"

namespace morvane::cli {

enum class ClipboardSource { kClipboard, kSelection };

// Runs `procedure` with `options` on a whole text in memory: the result, or
// why it failed ("decodeURL: incomplete UTF-8 sequence at unit 6").
std::variant<std::string, Failure> convert_text(const ConversionScript& procedure,
                                                const EscapeOptions& options,
                                                std::string_view utf8);

// Reads, converts and puts the result back; the exit status: 0 converted, 1
// left as it was (the reason on standard error and, from a shortcut, as a
// desktop notification), 2 where no clipboard can be reached.
// With `paste`, the result is then pasted into the focused window (Ctrl+V),
// replacing the selection it was made from.
int convert_clipboard_in_place(const ConversionScript& procedure, const EscapeOptions& options,
                               ClipboardSource source, bool paste);

}  // namespace morvane::cli

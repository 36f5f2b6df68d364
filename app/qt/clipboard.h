// The system clipboard as plain text; on X11 the CLIPBOARD selection. Every
// character crosses unchanged, a leading U+FEFF included.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "window_layer.h"

namespace morvane {

// The clipboard's plain text, or why there is none. While another program's
// answer is awaited the application's events are handled; the read is given
// up as soon as `keep_waiting` says so.
ClipboardRead get_clipboard_text(const std::function<bool()>& keep_waiting);

// Replaces the clipboard's content with `text` as plain text. Qt hands the
// content to a clipboard manager when the program ends, where one runs.
void put_clipboard_text(std::u16string_view text);

}  // namespace morvane

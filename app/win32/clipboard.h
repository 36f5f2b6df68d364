// The system clipboard in CF_UNICODETEXT both ways. Opening is retried
// briefly while another program holds the clipboard open; a clipboard that
// still cannot be opened, or data that cannot be read, is a failed read.
#pragma once

#include <windows.h>

#include <string_view>

#include "window_layer.h"

namespace morvane::win32 {

ClipboardRead read_clipboard_text(HWND owner);
// False when the clipboard could not be opened or the text not handed over.
bool write_clipboard_text(HWND owner, std::u16string_view text);

}  // namespace morvane::win32

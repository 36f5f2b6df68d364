// The Windows clipboard in CF_UNICODETEXT both ways, for the window, the
// resident and the command line. Opening is retried
// briefly while another program holds the clipboard open; a clipboard that
// still cannot be opened, or data that cannot be read, is a failed read.
#pragma once

#include <windows.h>

#include <string_view>

#include "clipboard_read.h"

namespace morvane::win32 {

// `owner` may be null, for a program without a window.
ClipboardRead read_clipboard_text(HWND owner);
// False when the clipboard could not be opened or the text not handed over.
bool write_clipboard_text(HWND owner, std::u16string_view text);

}  // namespace morvane::win32

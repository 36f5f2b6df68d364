// On Windows: the clipboard in CF_UNICODETEXT, read and written with the
// window's own retries for a clipboard another program holds open.
#include <windows.h>

#include "clipboard_mode.h"
#include "platform.h"
#include "text_codec.h"
#include "win32_clipboard.h"

namespace morvane::cli {
namespace {

int left_as_it_was(std::string_view reason) {
  write_stderr("morvane-convert: " + std::string(reason) + "\n");
  return 1;
}

}  // namespace

int convert_clipboard_in_place(const ConversionScript& procedure, const EscapeOptions& options,
                               ClipboardSource source, bool paste) {
  // Windows has one clipboard; the selection and pasting into another
  // program belong to the resident (morvane.exe --tray), which sees keys.
  if (source == ClipboardSource::kSelection || paste) {
    write_stderr(
        "morvane-convert: --selection and --paste need X11; on Windows the resident "
        "(morvane.exe --tray) converts the selection from its hotkeys\n");
    return 2;
  }
  const ClipboardRead read = win32::read_clipboard_text(nullptr);
  if (read.state == ClipboardState::kFailed) {
    return left_as_it_was("cannot read the clipboard (another program holds it open)");
  }
  if (read.state == ClipboardState::kNoText || read.text.empty()) {
    return left_as_it_was("the clipboard holds no text");
  }
  auto converted =
      convert_text(procedure, options, convert_utf16_to_utf8_with_replacement(read.text).text);
  if (const Failure* failed = std::get_if<Failure>(&converted)) {
    return left_as_it_was(failed->text);
  }
  // Emptying the clipboard needs an owner window: a hidden message-only one.
  const HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  const bool written =
      owner != nullptr && win32::write_clipboard_text(owner, convert_utf8_to_utf16_with_replacement(
                                                                 std::get<std::string>(converted)));
  if (owner != nullptr) DestroyWindow(owner);
  if (!written) return left_as_it_was("cannot put the result on the clipboard");
  return 0;
}

}  // namespace morvane::cli

/*
 * Button commands that move text between the window's source box, its result box, the clipboard
 * and the script host. convert_with loads a procedure's source into the host, runs it on the
 * source box's text, writes the result and, when the host reports a failure, shows a message built
 * from the window description. paste_from_clipboard returns its read state so that a caller can
 * decide what runs next.
 */
#include "commands.h"

#include <optional>
#include <string>

#include "conversion_script.h"
#include "failure_message.h"
#include "script_host.h"
#include "text_codec.h"
#include "window_layer.h"

namespace morvane {

void convert_with(WindowLayer& window, std::string_view procedure) {
  ScriptHost& host = window.script_host();
  // The result is not looked at: a failed AddCode shows as a failed Run.
  if (const ConversionScript* script = find_conversion_script(procedure)) {
    host.AddCode(script->source);
  }
  const std::optional<std::u16string> result =
      host.Run(procedure, std::u16string_view(window.box_text(control::kSourceBox)));
  // A run with no result writes an empty string, so the previous output never stays behind.
  window.set_box_text(control::kResultBox, result.value_or(std::u16string()));
  // The result box is emptied as ever; the user also learns why.
  if (const auto failure = host.last_failure()) {
    window.show_failure(
        control::kResultBox,
        convert_utf8_to_utf16_with_replacement(conversion_failure_message(
            main_window_description(), procedure, failure->error, failure->position)));
  }
}

ClipboardState paste_from_clipboard(WindowLayer& window) {
  const ClipboardRead read = window.clipboard_text();
  // Returning before set_box_text keeps the source box unchanged; kNoText goes on and empties it.
  if (read.state == ClipboardState::kFailed) return read.state;
  window.set_box_text(control::kSourceBox, read.state == ClipboardState::kText
                                               ? std::u16string_view(read.text)
                                               : std::u16string_view());
  return read.state;
}

void paste(WindowLayer& window) {
  // The read state is dropped here: this command does nothing further.
  static_cast<void>(paste_from_clipboard(window));
}

void copy(WindowLayer& window) {
  window.set_clipboard_text(window.box_text(control::kResultBox));
}

void on_main_window_created(WindowLayer& window) {
  window.put_caret_at_end(control::kSourceBox);
}

}  // namespace morvane

#include "commands.h"

#include <optional>
#include <string>

#include "conversion_script.h"
#include "script_host.h"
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
  window.set_box_text(control::kResultBox, result.value_or(std::u16string()));
}

void paste(WindowLayer& window) {
  window.set_box_text(control::kSourceBox, window.clipboard_text().value_or(std::u16string()));
}

void copy(WindowLayer& window) {
  window.set_clipboard_text(window.box_text(control::kResultBox));
}

void on_main_window_created(WindowLayer& window) {
  window.put_caret_at_end(control::kSourceBox);
}

}  // namespace morvane

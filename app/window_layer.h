// What a window layer offers the commands and the created handler. Text is
// UTF-16 throughout: boxes and clipboards hold it so, and the host runs on it.
#pragma once

#include <string>
#include <string_view>

#include "clipboard_read.h"

namespace morvane {

class ScriptHost;

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;

  // The host that the script component owns.
  virtual ScriptHost& script_host() = 0;

  // A box's whole content, exactly as last written or as edited since.
  [[nodiscard]] virtual std::u16string box_text(std::string_view box) const = 0;
  // Replaces a box's whole content; the empty text empties it.
  virtual void set_box_text(std::string_view box, std::u16string_view text) = 0;
  // The caret after the last character, nothing selected, scrolled into view.
  virtual void put_caret_at_end(std::string_view box) = 0;

  // The clipboard's plain text, or why there is none.
  virtual ClipboardRead clipboard_text() = 0;
  virtual void set_clipboard_text(std::u16string_view text) = 0;

  // Says beside a box why a conversion failed, as a tip that goes away by
  // itself and as the box's description for screen readers, until the next
  // command.
  virtual void show_failure(std::string_view box, std::u16string_view message) = 0;
};

}  // namespace morvane

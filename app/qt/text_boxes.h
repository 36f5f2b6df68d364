// The two edit boxes. Their text is UTF-16 as the window layer hands it
// over: nothing is dropped on the way in or out (a leading U+FEFF stays,
// CR LF stays CR LF, also after the user's edits).
// A replacement is one step of the box's undo history, whatever its size:
// Ctrl+Z brings back the text before, Ctrl+Y or Ctrl+Shift+Z redoes.
#pragma once

#include <QString>

#include "text_view.h"

namespace morvane {

// Both boxes: the source box is one line that keeps every character written
// into it, line breaks included (shown as spaces), with Tab and Enter not its
// keys; the result box wraps anywhere at its width with a vertical scroll bar
// only, Enter starting a new line and Tab moving the focus. Black on white,
// the selection hidden while the box has no focus.
class TextBox final : public TextView {
  Q_OBJECT

 public:
  TextBox(Lines lines, QWidget* parent);

  // Replaces the whole content as one undo step; older steps give way to it
  // as the history's limit says. Positions and lengths count UTF-16 code
  // units.
  void replace_contents(const QString& text);
  [[nodiscard]] qsizetype selection_length() const { return selection_end() - selection_start(); }
  // Selects [start, start + length) with the caret at its end, and scrolls
  // the caret into view.
  void select(qsizetype start, qsizetype length) { set_selection(start, start + length); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace morvane

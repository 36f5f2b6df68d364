// The two edit boxes. Their text is UTF-16 as the window layer hands it
// over: nothing is dropped on the way in or out (a leading U+FEFF stays,
// CR LF stays CR LF, also after the user's edits).
// A replacement is one step of the box's undo history (up to a size limit):
// Ctrl+Z brings back the text before, Ctrl+Y or Ctrl+Shift+Z redoes.
#pragma once

#include <QString>

#include "text_view.h"

namespace morvane {

// What both boxes offer; positions and lengths count UTF-16 code units.
class EditBox {
 public:
  virtual ~EditBox() = default;

  // The whole content, exactly as last written or as edited since.
  [[nodiscard]] virtual QString contents() const = 0;
  virtual void replace_contents(const QString& text) = 0;

  [[nodiscard]] virtual qsizetype selection_start() const = 0;
  [[nodiscard]] virtual qsizetype selection_length() const = 0;
  // Selects [start, start + length) with the caret at its end, and scrolls
  // the caret into view.
  virtual void select(qsizetype start, qsizetype length) = 0;
};

// Both boxes: the source box is one line that keeps every character written
// into it, line breaks included (shown as spaces), with Tab and Enter not its
// keys; the result box wraps anywhere at its width with a vertical scroll bar
// only, Enter starting a new line and Tab moving the focus. Black on white,
// the selection hidden while the box has no focus.
class TextBox final : public TextView, public EditBox {
  Q_OBJECT

 public:
  TextBox(Lines lines, QWidget* parent);

  [[nodiscard]] QString contents() const override;
  void replace_contents(const QString& text) override;
  [[nodiscard]] qsizetype selection_start() const override;
  [[nodiscard]] qsizetype selection_length() const override;
  void select(qsizetype start, qsizetype length) override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace morvane

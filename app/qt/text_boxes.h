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

// The source box: one line, no length limit below Qt's own, and it keeps
// every character written into it, line breaks included (it shows them as
// spaces). Tab and Enter are not its keys.
class SourceBox final : public TextView, public EditBox {
  Q_OBJECT

 public:
  explicit SourceBox(QWidget* parent);

  [[nodiscard]] QString contents() const override;
  void replace_contents(const QString& text) override;
  [[nodiscard]] qsizetype selection_start() const override;
  [[nodiscard]] qsizetype selection_length() const override;
  void select(qsizetype start, qsizetype length) override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// The result box: many lines wrapped anywhere at its width, a vertical
// scroll bar only, Enter starts a new line, Tab moves the focus.
class ResultBox final : public TextView, public EditBox {
  Q_OBJECT

 public:
  explicit ResultBox(QWidget* parent);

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

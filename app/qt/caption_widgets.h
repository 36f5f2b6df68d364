// A push button and a label whose captions wrap between words (see
// caption_layout.h) instead of being cut at the sides or broken inside a
// word. Both keep their text, accessible name and look as Qt's own.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <optional>

#include "caption_layout.h"

namespace morvane {

class WrappingButton final : public QPushButton {
  Q_OBJECT

 public:
  WrappingButton(const QString& text, QWidget* parent);

  // The lines and font the caption is drawn with, and the box it is drawn in.
  [[nodiscard]] CaptionLayout caption_layout() const;
  [[nodiscard]] QRect caption_box() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The last layout and what it was made for: a paint must not segment the
  // caption anew.
  struct Cached {
    QString text;
    QFont font;
    QSize box;
    CaptionLayout layout;
  };
  mutable std::optional<Cached> cached_;
};

// A word-wrapped label drawn with the caption breaks; its height for a width
// follows them, so the window grows it to fit its lines.
class WrappedLabel final : public QLabel {
  Q_OBJECT

 public:
  WrappedLabel(const QString& text, QWidget* parent);

  [[nodiscard]] QStringList caption_lines() const;
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace morvane

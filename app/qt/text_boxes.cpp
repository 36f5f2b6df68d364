#include "text_boxes.h"

#include <QApplication>
#include <QPalette>

namespace morvane {
namespace {

// Black on white, whatever the style would choose.
void paint_black_on_white(QWidget& box) {
  QPalette palette = box.palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  box.setPalette(palette);
}

// A box without the focus hides its selection without losing it: the
// selection is drawn in the box's own colours.
void show_selection(QWidget& box, bool shown) {
  QPalette palette = box.palette();
  const QPalette standard = QApplication::palette(&box);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(
        group, QPalette::Highlight,
        shown ? standard.color(group, QPalette::Highlight) : palette.color(group, QPalette::Base));
    palette.setColor(group, QPalette::HighlightedText,
                     shown ? standard.color(group, QPalette::HighlightedText)
                           : palette.color(group, QPalette::Text));
  }
  box.setPalette(palette);
}

}  // namespace

TextBox::TextBox(Lines lines, QWidget* parent) : TextView(lines, parent) {
  paint_black_on_white(*this);
  show_selection(*this, false);
}

void TextBox::replace_contents(const QString& text) {
  set_text(text, true);
}

void TextBox::focusInEvent(QFocusEvent* event) {
  show_selection(*this, true);
  TextView::focusInEvent(event);
}

void TextBox::focusOutEvent(QFocusEvent* event) {
  TextView::focusOutEvent(event);
  show_selection(*this, false);
}

}  // namespace morvane

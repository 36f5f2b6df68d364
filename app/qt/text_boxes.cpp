#include "text_boxes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <limits>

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

// Above this many UTF-16 units, old and new text together, a replacement
// clears the box's undo history instead of adding to it: the line edit keeps
// one undo record per character, and every step would keep its old text.
constexpr qsizetype kUndoableReplacement = qsizetype{1} << 18;

bool undoable(qsizetype old_size, const QString& text) {
  return old_size + text.size() <= kUndoableReplacement;
}

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, whatever the platform's key
// scheme binds (the X11 scheme has no Ctrl+Y).
enum class HistoryKey { kNone, kUndo, kRedo };

HistoryKey history_key(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (event.key() == Qt::Key_Z && modifiers == Qt::ControlModifier) return HistoryKey::kUndo;
  if ((event.key() == Qt::Key_Y && modifiers == Qt::ControlModifier) ||
      (event.key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
    return HistoryKey::kRedo;
  }
  return HistoryKey::kNone;
}

}  // namespace

SourceBox::SourceBox(QWidget* parent) : QLineEdit(parent) {
  // Qt's default of 32767 would cut longer pastes silently.
  setMaxLength(std::numeric_limits<int>::max());
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  paint_black_on_white(*this);
  show_selection(*this, false);
}

QString SourceBox::contents() const {
  return text();
}

void SourceBox::replace_contents(const QString& text) {
  if (undoable(this->text().size(), text)) {
    // One undo step, unlike setText, which forgets the history. The length
    // limit is int's maximum, so insert() cuts nothing.
    selectAll();
    insert(text);
  } else {
    setText(text);
  }
  setCursorPosition(0);
}

qsizetype SourceBox::selection_start() const {
  return hasSelectedText() ? selectionStart() : cursorPosition();
}

qsizetype SourceBox::selection_length() const {
  return hasSelectedText() ? selectionLength() : 0;
}

void SourceBox::select(qsizetype start, qsizetype length) {
  if (length > 0) {
    setSelection(static_cast<int>(start), static_cast<int>(length));
  } else {
    deselect();
    setCursorPosition(static_cast<int>(start));
  }
}

void SourceBox::keyPressEvent(QKeyEvent* event) {
  switch (history_key(*event)) {
    case HistoryKey::kUndo:
      undo();
      return;
    case HistoryKey::kRedo:
      redo();
      return;
    case HistoryKey::kNone:
      break;
  }
  QLineEdit::keyPressEvent(event);
}

void SourceBox::focusInEvent(QFocusEvent* event) {
  show_selection(*this, true);
  QLineEdit::focusInEvent(event);
}

void SourceBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  show_selection(*this, false);
}

ResultBox::ResultBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Qt's default word-or-anywhere wrap is quadratic on one long unbroken
  // line (a 1 MB escape string takes minutes); anywhere-wrapping is linear.
  setWordWrapMode(QTextOption::WrapAnywhere);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  paint_black_on_white(*this);
  show_selection(*this, false);
  connect(document(), &QTextDocument::contentsChanged, this, &ResultBox::forget_written_text);
}

QString ResultBox::contents() const {
  if (written_is_current_) return written_;
  QString text = document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void ResultBox::replace_contents(const QString& text) {
  if (undoable(document()->characterCount() - 1, text)) {
    // One undo step; the layout sees the change once, at the block's end.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    // The caret at the start and the view at the top, as setPlainText leaves them.
    setTextCursor(QTextCursor(document()));
  } else {
    // Emptying first spares the layout a pass over the old text.
    clear();
    setPlainText(text);
  }
  written_ = text;
  written_is_current_ = true;
}

qsizetype ResultBox::selection_start() const {
  return textCursor().selectionStart();
}

qsizetype ResultBox::selection_length() const {
  const QTextCursor cursor = textCursor();
  return cursor.selectionEnd() - cursor.selectionStart();
}

void ResultBox::select(qsizetype start, qsizetype length) {
  QTextCursor cursor = textCursor();
  cursor.setPosition(static_cast<int>(start));
  cursor.setPosition(static_cast<int>(start + length), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void ResultBox::keyPressEvent(QKeyEvent* event) {
  switch (history_key(*event)) {
    case HistoryKey::kUndo:
      undo();
      return;
    case HistoryKey::kRedo:
      redo();
      return;
    case HistoryKey::kNone:
      break;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void ResultBox::focusInEvent(QFocusEvent* event) {
  show_selection(*this, true);
  QPlainTextEdit::focusInEvent(event);
}

void ResultBox::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  show_selection(*this, false);
}

void ResultBox::forget_written_text() {
  written_is_current_ = false;
  written_.clear();
}

}  // namespace morvane

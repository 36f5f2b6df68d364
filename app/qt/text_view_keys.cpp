// The keys of a TextView: one table from a key to what it does, the first
// match winning, and typing for every other key that has text to type.
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <variant>

#include "text_view.h"

namespace morvane {

bool TextView::matches(const QKeyEvent& event, const KeyMatch& key) {
  if (const auto* standard = std::get_if<QKeySequence::StandardKey>(&key)) {
    return event.matches(*standard);
  }
  return QKeyCombination(event.modifiers() & ~Qt::KeypadModifier,
                         static_cast<Qt::Key>(event.key())) == std::get<QKeyCombination>(key);
}

const std::vector<TextView::KeyBinding>& TextView::key_bindings() {
  using K = QKeySequence;
  constexpr bool kWrappedOnly = true;
  static const auto undo = [](TextView& view) { view.undo(); };
  static const auto redo = [](TextView& view) { view.redo(); };
  static const auto start_of_line = [](TextView& view) {
    return view.line_start(view.line_of(view.caret_));
  };
  static const auto backspace = [](TextView& view) {
    // One code point back: a combining mark goes, its letter stays.
    const QString& text = view.text_;
    qsizetype start = std::max<qsizetype>(0, view.caret_ - 1);
    if (start > 0 && ((text[start] == u'\n' && text[start - 1] == u'\r') ||
                      (text[start].isLowSurrogate() && text[start - 1].isHighSurrogate()))) {
      --start;
    }
    view.erase_selection_or(start, view.caret_);
  };
  static const auto new_line = [](TextView& view) { view.insert_typed(QStringLiteral("\n")); };
  static const std::vector<KeyBinding> bindings{
      {Qt::CTRL | Qt::Key_Z, undo},
      {Qt::CTRL | Qt::Key_Y, redo},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, redo},
      {K::Undo, undo},
      {K::Redo, redo},
      {K::Copy, [](TextView& view) { view.copy(); }},
      {K::Cut, [](TextView& view) { view.cut(); }},
      {K::Paste, [](TextView& view) { view.paste(); }},
      {K::SelectAll, [](TextView& view) { view.select_all(); }},
      // Left and Right end a selection at its side.
      {K::MoveToNextChar,
       [](TextView& view) {
         view.move_caret(
             view.has_selection() ? view.selection_end() : view.next_character(view.caret_), false);
       }},
      {K::MoveToPreviousChar,
       [](TextView& view) {
         view.move_caret(
             view.has_selection() ? view.selection_start() : view.previous_character(view.caret_),
             false);
       }},
      {K::SelectNextChar,
       [](TextView& view) { view.move_caret(view.next_character(view.caret_), true); }},
      {K::SelectPreviousChar,
       [](TextView& view) { view.move_caret(view.previous_character(view.caret_), true); }},
      {K::MoveToNextWord,
       [](TextView& view) { view.move_caret(view.next_word(view.caret_), false); }},
      {K::MoveToPreviousWord,
       [](TextView& view) { view.move_caret(view.previous_word(view.caret_), false); }},
      {K::SelectNextWord,
       [](TextView& view) { view.move_caret(view.next_word(view.caret_), true); }},
      {K::SelectPreviousWord,
       [](TextView& view) { view.move_caret(view.previous_word(view.caret_), true); }},
      {K::MoveToStartOfLine, [](TextView& view) { view.move_caret(start_of_line(view), false); }},
      {K::MoveToStartOfBlock, [](TextView& view) { view.move_caret(start_of_line(view), false); }},
      {K::SelectStartOfLine, [](TextView& view) { view.move_caret(start_of_line(view), true); }},
      {K::SelectStartOfBlock, [](TextView& view) { view.move_caret(start_of_line(view), true); }},
      {K::MoveToEndOfLine, [](TextView& view) { view.move_caret(view.end_of_line(), false); }},
      {K::MoveToEndOfBlock, [](TextView& view) { view.move_caret(view.end_of_line(), false); }},
      {K::SelectEndOfLine, [](TextView& view) { view.move_caret(view.end_of_line(), true); }},
      {K::SelectEndOfBlock, [](TextView& view) { view.move_caret(view.end_of_line(), true); }},
      {K::MoveToStartOfDocument, [](TextView& view) { view.move_caret(0, false); }},
      {K::SelectStartOfDocument, [](TextView& view) { view.move_caret(0, true); }},
      {K::MoveToEndOfDocument, [](TextView& view) { view.move_caret(view.text_.size(), false); }},
      {K::SelectEndOfDocument, [](TextView& view) { view.move_caret(view.text_.size(), true); }},
      {K::MoveToNextLine, [](TextView& view) { view.move_by_lines(1, false, false); },
       kWrappedOnly},
      {K::MoveToPreviousLine, [](TextView& view) { view.move_by_lines(-1, false, false); },
       kWrappedOnly},
      {K::SelectNextLine, [](TextView& view) { view.move_by_lines(1, true, false); }, kWrappedOnly},
      {K::SelectPreviousLine, [](TextView& view) { view.move_by_lines(-1, true, false); },
       kWrappedOnly},
      {K::MoveToNextPage,
       [](TextView& view) { view.move_by_lines(view.visible_line_count(), false, true); },
       kWrappedOnly},
      {K::SelectNextPage,
       [](TextView& view) { view.move_by_lines(view.visible_line_count(), true, true); },
       kWrappedOnly},
      {K::MoveToPreviousPage,
       [](TextView& view) { view.move_by_lines(-view.visible_line_count(), false, true); },
       kWrappedOnly},
      {K::SelectPreviousPage,
       [](TextView& view) { view.move_by_lines(-view.visible_line_count(), true, true); },
       kWrappedOnly},
      {K::Delete,
       [](TextView& view) {
         view.erase_selection_or(view.caret_, view.next_character(view.caret_));
       }},
      {QKeyCombination(Qt::Key_Backspace), backspace},
      {Qt::SHIFT | Qt::Key_Backspace, backspace},
      {K::DeleteEndOfWord,
       [](TextView& view) { view.erase_selection_or(view.caret_, view.next_word(view.caret_)); }},
      {K::DeleteStartOfWord,
       [](TextView& view) {
         view.erase_selection_or(view.previous_word(view.caret_), view.caret_);
       }},
      // Only the wrapped view has lines to start.
      {QKeyCombination(Qt::Key_Return), new_line, kWrappedOnly},
      {Qt::SHIFT | Qt::Key_Return, new_line, kWrappedOnly},
      {QKeyCombination(Qt::Key_Enter), new_line, kWrappedOnly},
      {Qt::SHIFT | Qt::Key_Enter, new_line, kWrappedOnly},
  };
  return bindings;
}

void TextView::keyPressEvent(QKeyEvent* event) {
  for (const KeyBinding& binding : key_bindings()) {
    if ((binding.wrapped_only && !wraps()) || !matches(*event, binding.key)) continue;
    binding.act(*this);
    // A selection made with the keys is offered as one made with the mouse.
    offer_selection();
    event->accept();
    return;
  }
  // Any other key types its text, if it has any to type.
  const QString typed = event->text();
  const bool printable =
      !typed.isEmpty() && typed.front().unicode() >= 0x20 && typed.front().unicode() != 0x7F;
  if (!printable || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0) {
    event->ignore();
    return;
  }
  insert_typed(typed);
  event->accept();
}

void TextView::move_by_lines(qsizetype lines, bool select, bool scroll) {
  if (goal_x_ < 0) goal_x_ = caret_rect().x();
  const qreal goal = goal_x_;
  const qsizetype target_line = line_of(caret_) + lines;
  qsizetype target = 0;
  if (target_line >= line_count()) {
    target = text_.size();
  } else if (target_line >= 0) {
    const ShownLine shown = shown_line(target_line);
    QTextLayout layout;
    lay_out(layout, shown);
    const qsizetype in_layout = layout.lineAt(0).xToCursor(goal - shown.origin.x());
    target = std::clamp(shown.start + in_layout, shown.start, shown.end);
  }
  if (scroll) {
    verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(lines));
  }
  move_caret(target, select);
  goal_x_ = goal;
}

qsizetype TextView::end_of_line() const {
  if (!wraps()) return text_.size();
  const qsizetype line = line_of(caret_);
  const qsizetype end = line_text_end(line);
  // A line that wraps ends before its last character, which the caret there
  // would otherwise show at the start of the next line.
  if (line + 1 < line_count() && end == line_start(line + 1)) return previous_character(end);
  return end;
}

}  // namespace morvane

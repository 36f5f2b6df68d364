// An editable plain-text view for texts of many megabytes. The text stays in
// one QString; only the part on screen is shaped. Line breaks for wrapping
// come from cached per-character advances (line_wrapper.h); undo keeps the
// edits, not copies of the text (undo_history.h); assistive tools read it
// through text_view_accessible.h.
//
// A one-line view shows a window of the text around the caret and scrolls it
// sideways; a wrapped view breaks anywhere at its width and scrolls by lines.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <utility>
#include <variant>
#include <vector>

#include "line_wrapper.h"
#include "qt_text.h"
#include "undo_history.h"

namespace morvane {

class TextView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class Lines { kOne, kWrapped };

  TextView(Lines lines, QWidget* parent);

  [[nodiscard]] bool wraps() const { return lines_mode_ == Lines::kWrapped; }
  [[nodiscard]] const QString& text() const { return text_; }
  // The text as the toolkit-free model reads it.
  [[nodiscard]] std::u16string_view units() const { return utf16_view(text_); }

  // Replaces the whole text with the caret at the start and the view at the
  // top. As one undo step when `undoable`; otherwise the history is cleared.
  void set_text(const QString& text, bool undoable);

  [[nodiscard]] qsizetype caret() const { return caret_; }
  [[nodiscard]] qsizetype anchor() const { return anchor_; }
  [[nodiscard]] qsizetype selection_start() const { return std::min(caret_, anchor_); }
  [[nodiscard]] qsizetype selection_end() const { return std::max(caret_, anchor_); }
  [[nodiscard]] bool has_selection() const { return caret_ != anchor_; }
  [[nodiscard]] QString selected_text() const;
  // Selects from `anchor` to `caret` (clamped, on character boundaries) and
  // scrolls the caret into view.
  void set_selection(qsizetype anchor, qsizetype caret);

  [[nodiscard]] bool can_undo() const { return history_.can_undo(); }
  [[nodiscard]] bool can_redo() const { return history_.can_redo(); }
  void undo();
  void redo();
  void cut();
  void copy() const;
  void paste();
  void select_all();
  // Replaces [start, end) by `text` as an edit of the user's: undoable, caret
  // after the inserted text.
  void replace_range(qsizetype start, qsizetype end, const QString& text);

  // The text being composed by an input method, shown at the caret.
  [[nodiscard]] const QString& preedit() const { return preedit_; }

  // Layout, in viewport coordinates.
  [[nodiscard]] qsizetype line_count() const { return wraps() ? wrapper_.line_count() : 1; }
  [[nodiscard]] qsizetype line_of(qsizetype position) const;
  [[nodiscard]] qsizetype line_start(qsizetype line) const;
  // Where the line's text ends, before its line break if it has one.
  [[nodiscard]] qsizetype line_text_end(qsizetype line) const;
  [[nodiscard]] QRect caret_rect() const;
  // Whether the caret is drawn now: it blinks at the desktop's rate while the
  // view has the focus, and shows at once after every move or edit.
  [[nodiscard]] bool caret_shown() const { return hasFocus() && caret_on_; }
  // The rectangle of the character at `position`, empty when not on screen.
  [[nodiscard]] QRect character_rect(qsizetype position) const;
  // The caret place nearest to `point`.
  [[nodiscard]] qsizetype position_at(QPoint point) const;
  // The character under `point`, as assistive tools ask for it.
  [[nodiscard]] qsizetype character_at(QPoint point) const;
  [[nodiscard]] qsizetype first_visible_line() const;
  [[nodiscard]] qsizetype first_visible_position() const;
  // The word around `position`, as a double-click selects it.
  [[nodiscard]] std::pair<qsizetype, qsizetype> word_at(qsizetype position) const;
  // The line around `position` as a triple-click selects it: in the wrapped
  // view from line break to line break, the break included; in the one-line
  // view the whole text.
  [[nodiscard]] std::pair<qsizetype, qsizetype> line_around(qsizetype position) const;
  // Where the caret goes from `position` one character or word on or back.
  [[nodiscard]] qsizetype next_character(qsizetype position) const {
    return widths_.next_character(units(), position);
  }
  [[nodiscard]] qsizetype previous_character(qsizetype position) const {
    return widths_.previous_character(units(), position);
  }
  [[nodiscard]] qsizetype next_word(qsizetype position) const;
  [[nodiscard]] qsizetype previous_word(qsizetype position) const;

  // How far word boundaries are looked for around a position, so that a
  // word costs the same in a large text as in a small one.
  static constexpr qsizetype kWordWindow = 1024;

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // A key as the view's bindings name it: a platform's standard key, or one
  // key with exactly these modifiers (keypad or not).
  using KeyMatch = std::variant<QKeySequence::StandardKey, QKeyCombination>;
  struct KeyBinding {
    KeyMatch key;
    void (*act)(TextView& view);
    // Bound in the wrapped view only; the one-line view leaves the key be.
    bool wrapped_only = false;
  };
  // The keys the view acts on, the first match winning.
  static const std::vector<KeyBinding>& key_bindings();
  static bool matches(const QKeyEvent& event, const KeyMatch& key);

  enum class EditKind { kTyping, kOther };

  // The one place the text changes.
  void edit(qsizetype start, qsizetype end, const QString& inserted, EditKind kind);
  void apply(qsizetype start, qsizetype removed_length, const QString& inserted);
  void insert_typed(const QString& typed);
  void erase(qsizetype start, qsizetype end);
  // The selection, or else [start, end).
  void erase_selection_or(qsizetype start, qsizetype end);
  // Moves the caret; extends the selection when `select`.
  void move_caret(qsizetype position, bool select);
  // Moves the caret up or down by `lines`, to the same x, and keeps that x
  // for the next such move; `scroll` scrolls the view along by as much.
  void move_by_lines(qsizetype lines, bool select, bool scroll);
  // Where End takes the caret.
  [[nodiscard]] qsizetype end_of_line() const;
  void after_caret_change();
  // Offers what the user selected as the X11 PRIMARY selection, once for
  // each selection.
  void offer_selection();
  // Shows the caret and starts its blinking over.
  void restart_blink();
  // Drags the selected text out of the view; within the view it moves.
  void drag_selection_out();
  // Whether a drop moves the view's own dragged text rather than copying.
  [[nodiscard]] bool drop_moves(const QDropEvent& event) const;
  // Extends a mouse selection to `point`, scrolling on past an edge.
  void drag_to(QPoint point);
  void ensure_caret_visible();
  void update_scroll_range();

  void reset_metrics();
  [[nodiscard]] qreal wrap_width() const;
  void wrap_all();

  // The laid-out text of one line on screen: [start, end) of the text, the
  // preedit inserted when the caret is inside.
  struct ShownLine {
    qsizetype start = 0;
    qsizetype end = 0;
    QPointF origin;
  };
  [[nodiscard]] ShownLine shown_line(qsizetype line) const;
  void lay_out(QTextLayout& layout, const ShownLine& shown) const;
  [[nodiscard]] int visible_line_count() const;
  [[nodiscard]] int line_height() const;
  // Where a character of a laid-out line is drawn, in the line's x: its share
  // of its glyph, and the characters drawn with that glyph.
  struct CharacterPlace {
    qreal left = 0;
    qreal right = 0;
    bool right_to_left = false;
    // The character its marks join, and [shared_start, shared_end) of the text.
    qsizetype base = 0;
    qsizetype shared_start = 0;
    qsizetype shared_end = 0;
  };
  [[nodiscard]] CharacterPlace place_of(const QTextLine& text_line, const ShownLine& shown,
                                        qsizetype position) const;
  [[nodiscard]] qsizetype line_at(QPoint point) const;
  [[nodiscard]] qsizetype hit(QPoint point, QTextLine::CursorPosition how) const;
  [[nodiscard]] qsizetype cursor_in_layout(const ShownLine& shown, qsizetype position) const;

  const Lines lines_mode_;
  QString text_;
  qsizetype caret_ = 0;
  qsizetype anchor_ = 0;
  // Kept across Up and Down, as editors do.
  qreal goal_x_ = -1;
  QFontMetricsF metrics_;
  CharacterWidths widths_;
  // The wrapped view's lines.
  LineWrapper wrapper_{widths_};
  // The one-line view's first shown character.
  qsizetype scroll_start_ = 0;
  UndoHistory<QString> history_;
  QString preedit_;
  QList<QTextLayout::FormatRange> preedit_formats_;
  qsizetype preedit_cursor_ = 0;
  bool preedit_cursor_shown_ = true;
  bool selecting_with_mouse_ = false;
  // The selection last offered as PRIMARY, until the text changes.
  std::pair<qsizetype, qsizetype> offered_{-1, -1};
  // A press soon after a double-click, near it, is a triple-click.
  QBasicTimer triple_click_;
  QPoint triple_click_point_;
  // A press inside the selection: a drag of the text once the mouse moves
  // far enough, else a click on release.
  bool drag_pending_ = false;
  QPoint drag_start_;
  // While the view's own text is being dragged.
  bool dragging_out_ = false;
  // Where dragged text would drop, shown as a second caret; -1 when none.
  qsizetype drop_caret_ = -1;
  QBasicTimer blink_;
  bool caret_on_ = true;
  QBasicTimer autoscroll_;
  QPoint drag_point_;
};

}  // namespace morvane

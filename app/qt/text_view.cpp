#include "text_view.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDrag>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <algorithm>
#include <cmath>
#include <limits>

#include "text_view_accessible.h"

namespace morvane {
namespace {

// Space between the frame and the text, as the stock editors leave it.
constexpr int kMargin = 4;
// At most this many characters on either side are looked at for sharing one
// glyph with a character: ligatures are short, runs of empty glyphs need not be.
constexpr qsizetype kMaxLigature = 16;
// How often a selection held past an edge scrolls on.
constexpr int kAutoscrollInterval = 50;
// Text offered to input methods and assistive tools around the caret.
constexpr qsizetype kSurrounding = 512;

// The context menu's entries carry the stock editors' translations.
QString stock_text(const char* text) {
  return QCoreApplication::translate("QLineEdit", text);
}

bool is_combining_mark(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

// The view whose selection was last offered as PRIMARY.
const TextView* primary_offerer = nullptr;

}  // namespace

// ---------------------------------------------------------------------------

TextView::TextView(Lines lines, QWidget* parent)
    : QAbstractScrollArea(parent),
      lines_mode_(lines),
      metrics_(font()),
      widths_(
          [this](char32_t c) {
            return c < 0x10000 ? metrics_.horizontalAdvance(QChar(static_cast<char16_t>(c)))
                               : metrics_.horizontalAdvance(QString::fromUcs4(&c, 1));
          },
          is_combining_mark) {
  install_text_view_accessible();
  setAttribute(Qt::WA_InputMethodEnabled);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setBackgroundRole(QPalette::Base);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(wraps() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  reset_metrics();
}

// --- text and history ------------------------------------------------------

void TextView::set_text(const QString& text, bool undoable) {
  preedit_.clear();
  preedit_formats_.clear();
  if (undoable) {
    history_.record({0, text_, text, caret_, anchor_, false});
  } else {
    history_.clear();
  }
  const QString old = std::exchange(text_, text);
  offered_ = {-1, -1};
  caret_ = anchor_ = 0;
  scroll_start_ = 0;
  goal_x_ = -1;
  if (wraps()) {
    wrap_all();
    verticalScrollBar()->setValue(0);
  }
  announce_text_change(*this, 0, old, text_);
  after_caret_change();
}

QString TextView::selected_text() const {
  return text_.mid(selection_start(), selection_end() - selection_start());
}

void TextView::set_selection(qsizetype anchor, qsizetype caret) {
  anchor_ = unit_boundary(units(), anchor);
  caret_ = unit_boundary(units(), caret);
  goal_x_ = -1;
  after_caret_change();
}

void TextView::edit(qsizetype start, qsizetype end, const QString& inserted, EditKind kind) {
  const QString removed = text_.mid(start, end - start);
  if (removed.isEmpty() && inserted.isEmpty()) return;
  history_.record({start, removed, inserted, caret_, anchor_, kind == EditKind::kTyping});
  apply(start, end - start, inserted);
  caret_ = anchor_ = start + inserted.size();
  announce_text_change(*this, start, removed, inserted);
  after_caret_change();
}

void TextView::apply(qsizetype start, qsizetype removed_length, const QString& inserted) {
  // The whole text replaced, as undo and redo of a conversion do, shares
  // the step's copy instead of making another.
  if (start == 0 && removed_length == text_.size()) {
    text_ = inserted;
  } else {
    text_.replace(start, removed_length, inserted);
  }
  offered_ = {-1, -1};
  if (wraps()) {
    wrapper_.rewrap(units(), wrap_width(), start, removed_length, inserted.size());
    update_scroll_range();
  } else if (scroll_start_ > start) {
    scroll_start_ = start;
  }
  goal_x_ = -1;
  viewport()->update();
}

void TextView::replace_range(qsizetype start, qsizetype end, const QString& text) {
  edit(start, end, text, EditKind::kOther);
}

void TextView::insert_typed(const QString& typed) {
  edit(selection_start(), selection_end(), typed, EditKind::kTyping);
}

void TextView::erase(qsizetype start, qsizetype end) {
  if (start < end) edit(start, end, {}, EditKind::kOther);
}

void TextView::erase_selection_or(qsizetype start, qsizetype end) {
  if (has_selection()) {
    erase(selection_start(), selection_end());
  } else {
    erase(start, end);
  }
}

void TextView::undo() {
  const UndoHistory<QString>::Step* last = history_.undo();
  if (last == nullptr) return;
  apply(last->position, last->inserted.size(), last->removed);
  announce_text_change(*this, last->position, last->inserted, last->removed);
  caret_ = std::min<qsizetype>(last->caret_before, text_.size());
  anchor_ = std::min<qsizetype>(last->anchor_before, text_.size());
  after_caret_change();
}

void TextView::redo() {
  const UndoHistory<QString>::Step* next = history_.redo();
  if (next == nullptr) return;
  apply(next->position, next->removed.size(), next->inserted);
  announce_text_change(*this, next->position, next->removed, next->inserted);
  caret_ = anchor_ = next->position + next->inserted.size();
  after_caret_change();
}

void TextView::copy() const {
  if (has_selection())
    QGuiApplication::clipboard()->setText(selected_text(), QClipboard::Clipboard);
}

void TextView::cut() {
  if (!has_selection()) return;
  copy();
  erase(selection_start(), selection_end());
}

void TextView::paste() {
  const QString pasted = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
  if (!pasted.isEmpty()) edit(selection_start(), selection_end(), pasted, EditKind::kOther);
}

void TextView::select_all() {
  set_selection(0, text_.size());
  offer_selection();
}

void TextView::offer_selection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!has_selection() || !clipboard->supportsSelection()) return;
  // Once only while PRIMARY still holds it: another program, or the other
  // box, may have taken PRIMARY over since.
  const std::pair range(selection_start(), selection_end());
  if (range == offered_ && primary_offerer == this && clipboard->ownsSelection()) return;
  offered_ = range;
  primary_offerer = this;
  clipboard->setText(selected_text(), QClipboard::Selection);
}

// --- caret -----------------------------------------------------------------

void TextView::move_caret(qsizetype position, bool select) {
  caret_ = std::clamp<qsizetype>(position, 0, text_.size());
  if (!select) anchor_ = caret_;
  after_caret_change();
}

void TextView::after_caret_change() {
  restart_blink();
  ensure_caret_visible();
  viewport()->update();
  if (hasFocus()) updateMicroFocus();
  announce_caret(*this);
}

qsizetype TextView::next_word(qsizetype position) const {
  const qsizetype size = text_.size();
  if (position >= size) return size;
  const qsizetype end = std::min(size, position + kWordWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word,
                             QStringView(text_).mid(position, end - position));
  qsizetype found = 0;
  while ((found = finder.toNextBoundary()) > 0) {
    if (position + found == end ||
        finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)) {
      return position + found;
    }
  }
  return end;
}

qsizetype TextView::previous_word(qsizetype position) const {
  if (position <= 0) return 0;
  const qsizetype start = std::max<qsizetype>(0, position - kWordWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word,
                             QStringView(text_).mid(start, position - start));
  finder.toEnd();
  qsizetype found = 0;
  while ((found = finder.toPreviousBoundary()) > 0) {
    if (finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem)) return start + found;
  }
  return start;
}

std::pair<qsizetype, qsizetype> TextView::word_at(qsizetype position) const {
  const qsizetype size = text_.size();
  position = std::clamp<qsizetype>(position, 0, size);
  if (position == size && position > 0) position = previous_character(position);
  const qsizetype from = std::max<qsizetype>(0, position - kWordWindow);
  const qsizetype to = std::min(size, position + kWordWindow);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, QStringView(text_).mid(from, to - from));
  finder.setPosition(position - from);
  qsizetype start = finder.isAtBoundary() ? position - from : finder.toPreviousBoundary();
  start = std::max<qsizetype>(start, 0);
  finder.setPosition(start);
  qsizetype end = finder.toNextBoundary();
  if (end < 0) end = to - from;
  return {from + start, from + end};
}

std::pair<qsizetype, qsizetype> TextView::line_around(qsizetype position) const {
  const qsizetype size = text_.size();
  if (!wraps()) return {0, size};
  position = std::clamp<qsizetype>(position, 0, size);
  qsizetype start = position;
  while (start > 0 && !is_line_break(text_[start - 1].unicode())) --start;
  qsizetype end = position;
  while (end < size && !is_line_break(text_[end].unicode())) ++end;
  return {start, end < size ? next_character(end) : end};
}

// --- metrics and wrapping --------------------------------------------------

void TextView::reset_metrics() {
  metrics_ = QFontMetricsF(font());
  widths_.forget();
}

qreal TextView::wrap_width() const {
  return std::max<qreal>(1, viewport()->width() - 2 * kMargin - 1);
}

void TextView::wrap_all() {
  wrapper_.wrap_all(units(), wrap_width());
  update_scroll_range();
}

qsizetype TextView::line_of(qsizetype position) const {
  return wraps() ? wrapper_.line_of(position) : 0;
}

qsizetype TextView::line_start(qsizetype line) const {
  return wraps() ? wrapper_.line_start(line) : 0;
}

qsizetype TextView::line_text_end(qsizetype line) const {
  return wraps() ? wrapper_.line_text_end(units(), line) : text_.size();
}

int TextView::line_height() const {
  return static_cast<int>(std::ceil(metrics_.lineSpacing()));
}

int TextView::visible_line_count() const {
  return std::max(1, (viewport()->height() - kMargin) / line_height());
}

qsizetype TextView::first_visible_line() const {
  return wraps() ? verticalScrollBar()->value() : 0;
}

qsizetype TextView::first_visible_position() const {
  return wraps() ? line_start(first_visible_line()) : scroll_start_;
}

void TextView::update_scroll_range() {
  if (!wraps()) return;
  const int shown = visible_line_count();
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<qsizetype>(0, line_count() - shown)));
  verticalScrollBar()->setPageStep(shown);
  verticalScrollBar()->setSingleStep(1);
}

void TextView::ensure_caret_visible() {
  if (wraps()) {
    const qsizetype line = line_of(caret_);
    const qsizetype first = first_visible_line();
    const int shown = visible_line_count();
    if (line < first) {
      verticalScrollBar()->setValue(static_cast<int>(line));
    } else if (line >= first + shown) {
      verticalScrollBar()->setValue(static_cast<int>(line - shown + 1));
    }
    return;
  }
  const qreal room = viewport()->width() - 2 * kMargin - 1;
  scroll_start_ = one_line_view_start(units(), widths_, scroll_start_, caret_, room);
}

// --- layout of what is shown ------------------------------------------------

TextView::ShownLine TextView::shown_line(qsizetype line) const {
  ShownLine shown;
  if (wraps()) {
    shown.start = line_start(line);
    shown.end = std::min(line_text_end(line), shown.start + kMaxLineUnits);
    shown.origin = QPointF(kMargin, kMargin / 2 + (line - first_visible_line()) * line_height());
    return shown;
  }
  shown.start = scroll_start_;
  const qsizetype limit = std::min(text_.size(), shown.start + kMaxLineUnits);
  // Enough to fill the box, and a little more for what shaping narrows.
  const qreal room = viewport()->width() + 200;
  qreal x = 0;
  std::ptrdiff_t at = shown.start;
  while (at < limit && x <= room) x += widths_.advance(units(), at, &at);
  shown.end = std::min<qsizetype>(at, limit);
  shown.origin = QPointF(kMargin, (viewport()->height() - line_height()) / 2);
  return shown;
}

void TextView::lay_out(QTextLayout& layout, const ShownLine& shown) const {
  QString part = text_.mid(shown.start, shown.end - shown.start);
  // The one-line view shows its line breaks as spaces.
  if (!wraps()) {
    for (QChar& c : part) {
      if (is_line_break(c.unicode())) c = u' ';
    }
  }
  layout.setText(part);
  layout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  option.setTabStopDistance(kTabSpaces * metrics_.horizontalAdvance(u' '));
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  if (!preedit_.isEmpty() && caret_ >= shown.start && caret_ <= shown.end) {
    layout.setPreeditArea(static_cast<int>(caret_ - shown.start), preedit_);
    QList<QTextLayout::FormatRange> formats = preedit_formats_;
    for (QTextLayout::FormatRange& range : formats) {
      range.start += static_cast<int>(caret_ - shown.start);
    }
    layout.setFormats(formats);
  }
  layout.beginLayout();
  QTextLine text_line = layout.createLine();
  text_line.setLineWidth(1e7);
  text_line.setPosition(QPointF(0, 0));
  layout.endLayout();
}

qsizetype TextView::cursor_in_layout(const ShownLine& shown, qsizetype position) const {
  qsizetype in_layout = std::clamp(position, shown.start, shown.end) - shown.start;
  if (!preedit_.isEmpty() && caret_ >= shown.start && caret_ <= shown.end) {
    if (position > caret_) {
      in_layout += preedit_.size();
    } else if (position == caret_) {
      in_layout += preedit_cursor_;
    }
  }
  return in_layout;
}

QRect TextView::caret_rect() const {
  const qsizetype line = line_of(caret_);
  const ShownLine shown = shown_line(line);
  QTextLayout layout;
  lay_out(layout, shown);
  const qreal x = layout.lineAt(0).cursorToX(static_cast<int>(cursor_in_layout(shown, caret_)));
  return QRect(static_cast<int>(shown.origin.x() + x), static_cast<int>(shown.origin.y()), 1,
               line_height());
}

TextView::CharacterPlace TextView::place_of(const QTextLine& text_line, const ShownLine& shown,
                                            qsizetype position) const {
  // A character at or after the caret stands after the preedit shown there;
  // a range that ends at the caret ends before it.
  const bool preedit_here = !preedit_.isEmpty() && caret_ >= shown.start && caret_ <= shown.end;
  const auto in_layout = [&](qsizetype at, bool ends_there = false) {
    const bool after_preedit = preedit_here && (ends_there ? at > caret_ : at >= caret_);
    return static_cast<int>(at - shown.start + (after_preedit ? preedit_.size() : 0));
  };
  const auto code_point_end = [&](qsizetype at) {
    const bool pair =
        text_[at].isHighSurrogate() && at + 1 < shown.end && text_[at + 1].isLowSurrogate();
    return at + (pair ? 2 : 1);
  };
  // A character with the marks that join it, which the layout never parts.
  const auto cluster_from = [&](qsizetype at) {
    qsizetype end = code_point_end(at);
    while (end < shown.end && widths_.joins_previous(units(), end)) end = code_point_end(end);
    return std::pair{at, end};
  };
  const auto cluster_start = [&](qsizetype at) {
    while (at > shown.start && (widths_.joins_previous(units(), at) ||
                                (text_[at].isLowSurrogate() && text_[at - 1].isHighSurrogate()))) {
      --at;
    }
    return at;
  };
  const auto glyphs_of = [&](qsizetype start, qsizetype end) {
    return text_line.glyphRuns(in_layout(start), in_layout(end, true) - in_layout(start));
  };

  CharacterPlace place;
  place.base = cluster_start(position);
  const auto [base_start, base_end] = cluster_from(place.base);
  const QList<QGlyphRun> runs = glyphs_of(base_start, base_end);
  place.shared_start = base_start;
  place.shared_end = base_end;
  if (runs.isEmpty()) {
    // No glyph (a tab, say): the caret's places on either side.
    int at = in_layout(position);
    place.left = text_line.cursorToX(&at, QTextLine::Leading);
    at = in_layout(position);
    place.right = text_line.cursorToX(&at, QTextLine::Trailing);
    if (place.right < place.left) std::swap(place.left, place.right);
    return place;
  }
  // Characters drawn as one glyph (a ligature) share it evenly, as the caret
  // moves through it; Qt's own boxes for part of a ligature can lie outside.
  qsizetype before = 0;
  qsizetype after = 0;
  while (place.shared_start > shown.start && before < kMaxLigature) {
    const qsizetype previous = cluster_start(place.shared_start - 1);
    if (glyphs_of(previous, place.shared_start) != runs) break;
    place.shared_start = previous;
    ++before;
  }
  while (place.shared_end < shown.end && after < kMaxLigature) {
    const qsizetype next = cluster_from(place.shared_end).second;
    if (glyphs_of(place.shared_end, next) != runs) break;
    place.shared_end = next;
    ++after;
  }
  // The box a selection of the whole glyph paints, by the layout's advances.
  qreal left = std::numeric_limits<qreal>::max();
  qreal right = std::numeric_limits<qreal>::lowest();
  for (const QGlyphRun& run : glyphs_of(place.shared_start, place.shared_end)) {
    left = std::min(left, run.boundingRect().left());
    right = std::max(right, run.boundingRect().right());
    place.right_to_left = place.right_to_left || run.isRightToLeft();
  }
  const qreal share = (right - left) / static_cast<qreal>(before + 1 + after);
  if (place.right_to_left) {
    place.right = right - static_cast<qreal>(before) * share;
    place.left = place.right - share;
  } else {
    place.left = left + static_cast<qreal>(before) * share;
    place.right = place.left + share;
  }
  return place;
}

QRect TextView::character_rect(qsizetype position) const {
  const qsizetype line = line_of(position);
  const qsizetype first = first_visible_line();
  if (line < first || line > first + visible_line_count()) return {};
  const ShownLine shown = shown_line(line);
  if (position < shown.start || position >= shown.end) return {};
  QTextLayout layout;
  lay_out(layout, shown);
  const CharacterPlace place = place_of(layout.lineAt(0), shown, position);
  // Rounded edges, so that neighbours meet without overlapping.
  const int x = static_cast<int>(std::lround(shown.origin.x() + place.left));
  const int width = std::max(1, static_cast<int>(std::lround(shown.origin.x() + place.right)) - x);
  const int y = static_cast<int>(shown.origin.y());
  // A mark has no advance of its own: a sliver at its letter's leading edge.
  if (position != place.base) {
    return {place.right_to_left ? x + width - 1 : x, y, 1, line_height()};
  }
  return {x, y, width, line_height()};
}

qsizetype TextView::position_at(QPoint point) const {
  return hit(point, QTextLine::CursorBetweenCharacters);
}

qsizetype TextView::character_at(QPoint point) const {
  const qsizetype found = hit(point, QTextLine::CursorOnCharacter);
  const ShownLine shown = shown_line(line_at(point));
  if (found < shown.start || found >= shown.end) return found;
  QTextLayout layout;
  lay_out(layout, shown);
  const QTextLine text_line = layout.lineAt(0);
  // Within a ligature Qt's pick can be a neighbour: take the share that holds
  // the point.
  const CharacterPlace place = place_of(text_line, shown, found);
  const qreal x = point.x() - shown.origin.x();
  for (qsizetype at = place.shared_start; at < place.shared_end; at = next_character(at)) {
    const CharacterPlace here = place_of(text_line, shown, at);
    if (here.left <= x && x < here.right) return at;
  }
  return found;
}

qsizetype TextView::line_at(QPoint point) const {
  if (!wraps()) return 0;
  const int row = (point.y() - kMargin / 2) / line_height() - (point.y() < kMargin / 2 ? 1 : 0);
  return std::clamp<qsizetype>(first_visible_line() + row, 0, line_count() - 1);
}

qsizetype TextView::hit(QPoint point, QTextLine::CursorPosition how) const {
  const ShownLine shown = shown_line(line_at(point));
  QTextLayout layout;
  lay_out(layout, shown);
  qsizetype in_layout = layout.lineAt(0).xToCursor(point.x() - shown.origin.x(), how);
  if (!preedit_.isEmpty() && caret_ >= shown.start && caret_ <= shown.end &&
      in_layout > caret_ - shown.start) {
    in_layout = std::max(caret_ - shown.start, in_layout - preedit_.size());
  }
  return std::clamp(shown.start + in_layout, shown.start, shown.end);
}

void TextView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::Text));
  const qsizetype first = first_visible_line();
  const qsizetype last = std::min(line_count(), first + visible_line_count() + 1);
  const qsizetype caret_line = line_of(caret_);
  for (qsizetype line = first; line < last; ++line) {
    const ShownLine shown = shown_line(line);
    QTextLayout layout;
    lay_out(layout, shown);
    QList<QTextLayout::FormatRange> selection;
    const qsizetype from = std::max(selection_start(), shown.start);
    const qsizetype to = std::min(selection_end(), shown.end);
    if (has_selection() && from < to) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(cursor_in_layout(shown, from));
      range.length = static_cast<int>(cursor_in_layout(shown, to)) - range.start;
      range.format.setBackground(palette().brush(QPalette::Highlight));
      range.format.setForeground(palette().brush(QPalette::HighlightedText));
      selection.push_back(range);
    }
    layout.draw(&painter, shown.origin, selection);
    if (caret_shown() && line == caret_line && caret_ <= shown.end && preedit_cursor_shown_) {
      layout.drawCursor(&painter, shown.origin, static_cast<int>(cursor_in_layout(shown, caret_)));
    }
    if (drop_caret_ >= shown.start && drop_caret_ <= shown.end && line_of(drop_caret_) == line) {
      layout.drawCursor(&painter, shown.origin,
                        static_cast<int>(cursor_in_layout(shown, drop_caret_)));
    }
  }
}

// --- events ----------------------------------------------------------------

bool TextView::event(QEvent* event) {
  // Keys the view edits with are not shortcuts elsewhere.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
        key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo) || key->matches(QKeySequence::SelectAll)) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void TextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (wraps()) {
    wrap_all();
  }
  ensure_caret_visible();
}

void TextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    reset_metrics();
    if (wraps()) wrap_all();
    ensure_caret_visible();
    viewport()->update();
  }
}

void TextView::scrollContentsBy(int /*dx*/, int /*dy*/) {
  viewport()->update();
  if (hasFocus()) updateMicroFocus();
}

void TextView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  restart_blink();
  viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void TextView::restart_blink() {
  caret_on_ = true;
  // A flash time of 0 means a caret that does not blink.
  const int half_period = QGuiApplication::styleHints()->cursorFlashTime() / 2;
  if (hasFocus() && half_period > 0) {
    blink_.start(half_period, this);
  } else {
    blink_.stop();
  }
}

void TextView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == triple_click_.timerId()) {
    triple_click_.stop();
    return;
  }
  if (event->timerId() == autoscroll_.timerId()) {
    if (selecting_with_mouse_) {
      drag_to(drag_point_);
    } else {
      autoscroll_.stop();
    }
    return;
  }
  if (event->timerId() != blink_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  caret_on_ = !caret_on_;
  viewport()->update(caret_rect().adjusted(-2, -2, 2, 2));
}

void TextView::inputMethodEvent(QInputMethodEvent* event) {
  const bool getting_input = !event->commitString().isEmpty() ||
                             event->preeditString() != preedit_ || event->replacementLength() > 0;
  if (getting_input && has_selection()) erase(selection_start(), selection_end());
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    const qsizetype start =
        std::clamp<qsizetype>(caret_ + event->replacementStart(), 0, text_.size());
    const qsizetype end =
        std::clamp<qsizetype>(start + event->replacementLength(), start, text_.size());
    preedit_.clear();
    edit(start, end, event->commitString(), EditKind::kTyping);
  }
  preedit_ = event->preeditString();
  preedit_formats_.clear();
  preedit_cursor_ = preedit_.size();
  preedit_cursor_shown_ = true;
  for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
    if (attribute.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
      if (format.isValid()) {
        preedit_formats_.push_back({attribute.start, attribute.length, format});
      }
    } else if (attribute.type == QInputMethodEvent::Cursor) {
      preedit_cursor_ = std::clamp<qsizetype>(attribute.start, 0, preedit_.size());
      preedit_cursor_shown_ = attribute.length != 0;
    } else if (attribute.type == QInputMethodEvent::Selection && preedit_.isEmpty()) {
      set_selection(attribute.start, attribute.start + attribute.length);
    }
  }
  event->accept();
  ensure_caret_visible();
  viewport()->update();
  updateMicroFocus();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
  const qsizetype around = std::max<qsizetype>(0, caret_ - kSurrounding);
  const qsizetype around_end = std::min(text_.size(), caret_ + kSurrounding);
  const QPoint offset = viewport()->pos();
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImReadOnly:
      return false;
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints());
    case Qt::ImFont:
      return font();
    case Qt::ImCursorRectangle:
      return caret_rect().translated(offset);
    case Qt::ImAnchorRectangle: {
      if (!has_selection()) return caret_rect().translated(offset);
      const QRect rect = character_rect(anchor_);
      return rect.isEmpty() ? caret_rect().translated(offset) : rect.translated(offset);
    }
    case Qt::ImCursorPosition:
      return static_cast<int>(caret_ - around);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp(anchor_, around, around_end) - around);
    case Qt::ImAbsolutePosition:
      return static_cast<int>(caret_);
    case Qt::ImSurroundingText:
      return text_.mid(around, around_end - around);
    case Qt::ImTextBeforeCursor:
      return text_.mid(around, caret_ - around);
    case Qt::ImTextAfterCursor:
      return text_.mid(caret_, around_end - caret_);
    case Qt::ImCurrentSelection: {
      const qsizetype from = std::clamp(selection_start(), around, around_end);
      return text_.mid(from, std::clamp(selection_end(), around, around_end) - from);
    }
    case Qt::ImMaximumTextLength:
      return {};
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void TextView::mousePressEvent(QMouseEvent* event) {
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton && triple_click_.isActive() &&
      (point - triple_click_point_).manhattanLength() < QApplication::startDragDistance()) {
    triple_click_.stop();
    const auto [start, end] = line_around(position_at(point));
    set_selection(start, end);
    offer_selection();
  } else if (event->button() == Qt::LeftButton && has_selection() &&
             !event->modifiers().testFlag(Qt::ShiftModifier) &&
             character_at(point) >= selection_start() && character_at(point) < selection_end()) {
    drag_pending_ = true;
    drag_start_ = point;
  } else if (event->button() == Qt::LeftButton) {
    move_caret(position_at(point), event->modifiers().testFlag(Qt::ShiftModifier));
    selecting_with_mouse_ = true;
  } else if (event->button() == Qt::MiddleButton &&
             QGuiApplication::clipboard()->supportsSelection()) {
    move_caret(position_at(point), false);
    const QString selected = QGuiApplication::clipboard()->text(QClipboard::Selection);
    if (!selected.isEmpty()) edit(caret_, caret_, selected, EditKind::kOther);
  }
  event->accept();
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
  if (drag_pending_ && event->buttons().testFlag(Qt::LeftButton) &&
      (event->position().toPoint() - drag_start_).manhattanLength() >=
          QApplication::startDragDistance()) {
    drag_pending_ = false;
    drag_selection_out();
    event->accept();
    return;
  }
  if (!selecting_with_mouse_ || !event->buttons().testFlag(Qt::LeftButton)) return;
  drag_point_ = event->position().toPoint();
  drag_to(drag_point_);
  // Held past an edge, the view goes on scrolling without further moves.
  if (viewport()->rect().contains(drag_point_)) {
    autoscroll_.stop();
  } else if (!autoscroll_.isActive()) {
    autoscroll_.start(kAutoscrollInterval, this);
  }
  event->accept();
}

void TextView::drag_to(QPoint point) {
  const QRect area = viewport()->rect();
  // Dragging past an edge scrolls on.
  if (wraps()) {
    if (point.y() < area.top()) verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    if (point.y() > area.bottom()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    point.setY(std::clamp(point.y(), area.top(), area.bottom()));
    move_caret(position_at(point), true);
  } else if (point.x() < area.left()) {
    move_caret(previous_character(scroll_start_), true);
  } else if (point.x() > area.right()) {
    move_caret(next_character(std::max(caret_, position_at({area.right(), point.y()}))), true);
  } else {
    move_caret(position_at(point), true);
  }
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // A click inside the selection that did not become a drag.
    if (std::exchange(drag_pending_, false)) move_caret(position_at(drag_start_), false);
    selecting_with_mouse_ = false;
    autoscroll_.stop();
    offer_selection();
  }
  event->accept();
}

void TextView::drag_selection_out() {
  auto* data = new QMimeData;
  data->setText(selected_text());
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  dragging_out_ = true;
  // Another program copies: only a drop back into this view moves the text,
  // so the view never loses text to a drop elsewhere. The window may close
  // while the drag runs.
  const QPointer<TextView> alive(this);
  drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
  if (alive.isNull()) return;
  dragging_out_ = false;
  selecting_with_mouse_ = false;
}

bool TextView::drop_moves(const QDropEvent& event) const {
  return dragging_out_ && event.source() == this &&
         !event.modifiers().testFlag(Qt::ControlModifier);
}

void TextView::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void TextView::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data == nullptr || !data->hasText()) {
    event->ignore();
    return;
  }
  const qsizetype at = position_at(event->position().toPoint());
  if (at != drop_caret_) {
    drop_caret_ = at;
    viewport()->update();
  }
  event->setDropAction(drop_moves(*event) ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
}

void TextView::dragLeaveEvent(QDragLeaveEvent* event) {
  drop_caret_ = -1;
  viewport()->update();
  event->accept();
}

void TextView::dropEvent(QDropEvent* event) {
  drop_caret_ = -1;
  viewport()->update();
  const QMimeData* data = event->mimeData();
  if (data == nullptr || !data->hasText()) {
    event->ignore();
    return;
  }
  if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
  const qsizetype at = position_at(event->position().toPoint());
  if (drop_moves(*event)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const qsizetype start = selection_start();
    const qsizetype end = selection_end();
    if (at >= start && at <= end) {
      move_caret(at, false);
      return;
    }
    // One step: the stretch from the selection to the drop point, rearranged.
    const QString moved = selected_text();
    if (at < start) {
      edit(at, end, moved + text_.mid(at, start - at), EditKind::kOther);
      set_selection(at, at + moved.size());
    } else {
      edit(start, at, text_.mid(end, at - end) + moved, EditKind::kOther);
      set_selection(at - moved.size(), at);
    }
  } else {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The caret after the dropped text, as after a paste.
    const QString dropped = data->text();
    if (!dropped.isEmpty()) edit(at, at, dropped, EditKind::kOther);
  }
  setFocus(Qt::MouseFocusReason);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  drag_pending_ = false;
  const auto [start, end] = word_at(position_at(event->position().toPoint()));
  set_selection(start, end);
  offer_selection();
  selecting_with_mouse_ = false;
  triple_click_point_ = event->position().toPoint();
  triple_click_.start(QApplication::doubleClickInterval(), this);
  event->accept();
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled,
                       auto&& action) {
    QAction* entry = menu.addAction(stock_text(text), this, action);
    entry->setShortcut(QKeySequence(key));
    entry->setEnabled(enabled);
    return entry;
  };
  const bool has_text = !text_.isEmpty();
  const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  add("&Undo", QKeySequence::Undo, can_undo(), [this] { undo(); });
  add("&Redo", QKeySequence::Redo, can_redo(), [this] { redo(); });
  menu.addSeparator();
  add("Cu&t", QKeySequence::Cut, has_selection(), [this] { cut(); });
  add("&Copy", QKeySequence::Copy, has_selection(), [this] { copy(); });
  add("&Paste", QKeySequence::Paste, clipboard != nullptr && clipboard->hasText(),
      [this] { paste(); });
  add("Delete", QKeySequence::Delete, has_selection(),
      [this] { erase(selection_start(), selection_end()); });
  menu.addSeparator();
  add("Select All", QKeySequence::SelectAll, has_text, [this] { select_all(); });
  menu.setObjectName(QStringLiteral("text view menu"));
  menu.exec(event->globalPos());
  event->accept();
}

}  // namespace morvane

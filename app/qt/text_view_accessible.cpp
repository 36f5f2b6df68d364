#include "text_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <utility>

#include "line_wrapper.h"
#include "text_view.h"

namespace morvane {
namespace {

class TextViewAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
 public:
  explicit TextViewAccessible(TextView* view)
      : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    state.multiLine = view().wraps();
    return state;
  }

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return view().text();
    return QAccessibleWidget::text(type);
  }

  // Text interface.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !view().has_selection()) return;
    *start = static_cast<int>(view().selection_start());
    *end = static_cast<int>(view().selection_end());
  }
  int selectionCount() const override { return view().has_selection() ? 1 : 0; }
  void addSelection(int start, int end) override { view().set_selection(start, end); }
  void removeSelection(int index) override {
    if (index == 0) view().set_selection(view().caret(), view().caret());
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) view().set_selection(start, end);
  }
  int cursorPosition() const override { return static_cast<int>(view().caret()); }
  void setCursorPosition(int position) override { view().set_selection(position, position); }
  QString text(int start, int end) const override {
    const qsizetype size = view().text().size();
    const qsizetype from = std::clamp<qsizetype>(start, 0, size);
    const qsizetype to = std::clamp<qsizetype>(end, from, size);
    return view().text().mid(from, to - from);
  }
  int characterCount() const override { return static_cast<int>(view().text().size()); }
  QRect characterRect(int offset) const override {
    const QRect rect = view().character_rect(offset);
    if (rect.isEmpty()) return {};
    return QRect(view().viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = view().viewport()->mapFromGlobal(point);
    if (!view().viewport()->rect().contains(local)) return -1;
    return static_cast<int>(view().character_at(local));
  }
  void scrollToSubstring(int start, int /*end*/) override { view().set_selection(start, start); }
  // The run of like-looking text around `offset`, as the stock edits give
  // it: a line's text, or its line break alone. Screen readers read a
  // character through the run that covers it, so the run must; the caret at
  // the end of the text asks for the run of the last character.
  QString attributes(int offset, int* start, int* end) const override {
    const QString& text = view().text();
    const qsizetype size = text.size();
    if (offset == -2) offset = cursorPosition();
    if (offset == -1 || offset == size) offset = static_cast<int>(size) - 1;
    if (offset < 0 || offset > size) {
      *start = *end = -1;
      return {};
    }
    const auto [from, to] = run_at(offset);
    *start = static_cast<int>(from);
    *end = static_cast<int>(to);
    return text_attributes();
  }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override {
    const auto [from, to] = item_at(offset, type);
    *start = static_cast<int>(from);
    *end = static_cast<int>(to);
    return text(*start, *end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override {
    const qsizetype here = item_at(offset, type).first;
    if (here <= 0) {
      *start = *end = 0;
      return {};
    }
    return textAtOffset(static_cast<int>(here - 1), type, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override {
    const qsizetype next = item_at(offset, type).second;
    if (next >= view().text().size()) {
      *start = *end = characterCount();
      return {};
    }
    return textAtOffset(static_cast<int>(next), type, start, end);
  }

  // Editable text interface.
  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    const qsizetype size = view().text().size();
    const qsizetype from = std::clamp<qsizetype>(start, 0, size);
    view().replace_range(from, std::clamp<qsizetype>(end, from, size), text);
  }

 private:
  TextView& view() const { return *static_cast<TextView*>(widget()); }

  // Runs are cut at multiples of this many units besides at line breaks, so
  // that finding one costs the same in a long line as in a short one.
  static constexpr qsizetype kRunPiece = qsizetype{1} << 16;

  std::pair<qsizetype, qsizetype> run_at(qsizetype offset) const {
    const QString& text = view().text();
    const qsizetype size = text.size();
    // A cut never parts a surrogate pair.
    const auto cut = [&](qsizetype at) {
      at = std::clamp<qsizetype>(at, 0, size);
      return at > 0 && at < size && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()
                 ? at + 1
                 : at;
    };
    qsizetype piece = offset / kRunPiece * kRunPiece;
    if (cut(piece) > offset) piece -= kRunPiece;
    const qsizetype piece_start = cut(piece);
    const qsizetype piece_end = cut(piece + kRunPiece);
    if (is_line_break(text[offset].unicode())) {
      // CR LF is one break.
      const qsizetype from =
          offset > 0 && text[offset] == u'\n' && text[offset - 1] == u'\r' ? offset - 1 : offset;
      return {from, view().next_character(from)};
    }
    qsizetype from = offset;
    while (from > piece_start && !is_line_break(text[from - 1].unicode())) --from;
    qsizetype to = offset;
    while (to < piece_end && !is_line_break(text[to].unicode())) ++to;
    return {from, to};
  }

  // The look of the whole text, in the terms the stock edits use.
  QString text_attributes() const {
    const QFont& font = view().font();
    QString family = font.families().value(0);
    for (const QChar special : {u'\\', u':', u',', u'=', u';', u'"'}) {
      family.replace(special, QString(u'\\') + special);
    }
    const auto rgb = [](const QColor& color) {
      return QString("rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
    };
    // A font given in pixels has its size in points for the screen's
    // resolution.
    const int points =
        font.pointSize() > 0
            ? font.pointSize()
            : static_cast<int>(std::lround(font.pixelSize() * 72.0 / view().logicalDpiY()));
    QStringList attributes;
    if (!family.isEmpty()) attributes << QString("font-family:\"%1\"").arg(family);
    if (points > 0) attributes << QString("font-size:%1pt").arg(points);
    attributes << QString("font-weight:%1").arg(font.weight() > QFont::Normal ? "bold" : "normal")
               << QString("font-style:%1")
                      .arg(font.style() == QFont::StyleItalic    ? "italic"
                           : font.style() == QFont::StyleOblique ? "oblique"
                                                                 : "normal")
               << "text-position:baseline"
               << "text-align:left"
               << QString("background-color:%1").arg(rgb(view().palette().color(QPalette::Base)))
               << QString("color:%1").arg(rgb(view().palette().color(QPalette::Text)));
    return attributes.join(u';') + u';';
  }

  // The item of that kind around `offset`, found in a window of the text so
  // that a word costs the same in a large text as in a small one.
  std::pair<qsizetype, qsizetype> item_at(qsizetype offset,
                                          QAccessible::TextBoundaryType type) const {
    const QString& text = view().text();
    const qsizetype size = text.size();
    offset = std::clamp<qsizetype>(offset, 0, size);
    switch (type) {
      case QAccessible::NoBoundary:
        return {0, size};
      case QAccessible::CharBoundary:
        return {offset, std::min(size, view().next_character(offset))};
      case QAccessible::LineBoundary: {
        const qsizetype line = view().line_of(offset);
        const qsizetype next = line + 1 < view().line_count() ? view().line_start(line + 1) : size;
        return {view().line_start(line), next};
      }
      case QAccessible::ParagraphBoundary: {
        qsizetype from = offset;
        while (from > 0 && !is_line_break(text[from - 1].unicode())) --from;
        qsizetype to = offset;
        while (to < size && !is_line_break(text[to].unicode())) ++to;
        if (to < size) to = view().next_character(to);
        return {from, to};
      }
      case QAccessible::WordBoundary:
      case QAccessible::SentenceBoundary: {
        const qsizetype from = std::max<qsizetype>(0, offset - TextView::kWordWindow);
        const qsizetype to = std::min(size, offset + TextView::kWordWindow);
        const QStringView window = QStringView(text).mid(from, to - from);
        QTextBoundaryFinder finder(type == QAccessible::WordBoundary
                                       ? QTextBoundaryFinder::Word
                                       : QTextBoundaryFinder::Sentence,
                                   window);
        finder.setPosition(offset - from);
        qsizetype start = finder.isAtBoundary() ? offset - from : finder.toPreviousBoundary();
        if (offset == size && start == offset - from && start > 0) {
          start = finder.toPreviousBoundary();
        }
        finder.setPosition(std::max<qsizetype>(start, 0));
        const qsizetype end = finder.toNextBoundary();
        return {from + std::max<qsizetype>(start, 0), end < 0 ? to : from + end};
      }
    }
    return {offset, offset};
  }
};

QAccessibleInterface* text_view_accessible(const QString& /*class_name*/, QObject* object) {
  auto* view = qobject_cast<TextView*>(object);
  return view != nullptr ? new TextViewAccessible(view) : nullptr;
}

}  // namespace

void install_text_view_accessible() {
  static const bool installed = [] {
    QAccessible::installFactory(text_view_accessible);
    return true;
  }();
  static_cast<void>(installed);
}

void announce_text_change(TextView& view, qsizetype position, const QString& removed,
                          const QString& inserted) {
  if (!QAccessible::isActive()) return;
  const int at = static_cast<int>(position);
  if (removed.isEmpty()) {
    QAccessibleTextInsertEvent event(&view, at, inserted);
    QAccessible::updateAccessibility(&event);
  } else if (inserted.isEmpty()) {
    QAccessibleTextRemoveEvent event(&view, at, removed);
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(&view, at, removed, inserted);
    QAccessible::updateAccessibility(&event);
  }
}

void announce_caret(TextView& view) {
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent moved(&view, static_cast<int>(view.caret()));
  QAccessible::updateAccessibility(&moved);
  QAccessibleTextSelectionEvent selected(&view, static_cast<int>(view.selection_start()),
                                         static_cast<int>(view.selection_end()));
  QAccessible::updateAccessibility(&selected);
}

}  // namespace morvane

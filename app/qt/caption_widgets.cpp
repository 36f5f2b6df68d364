/*
 * Paints wrapped captions for a push button and a label, letting the style draw everything but the
 * text. The button fits its caption into the style's contents rectangle and caches the layout for
 * the text, font and box it was made for. The label wraps at its contents width and computes its
 * height from the same wrapping, so the height it asks for is the height it draws.
 */
#include "caption_widgets.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <cmath>

namespace morvane {
namespace {

// The lines one under another, centred in `box` as a block, each centred
// horizontally or as `alignment` says.
void draw_lines(QPainter& painter, const QStyle& style, const QRect& box, Qt::Alignment alignment,
                const QStringList& lines, const QFont& font, const QPalette& palette, bool enabled,
                QPalette::ColorRole role) {
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  // A line box is the font height rounded up; the step to the next line also adds the leading.
  // Height 15.2 with leading 1 gives a box of 16 and a step of 17, so three lines take 16 + 2 * 17
  // = 50.
  const int line_height = static_cast<int>(std::ceil(metrics.height()));
  const int step =
      static_cast<int>(std::ceil(metrics.height() + std::max<qreal>(metrics.leading(), 0)));
  const int block = lines.isEmpty() ? 0 : line_height + step * static_cast<int>(lines.size() - 1);
  int top = box.top();
  // Without AlignVCenter the block starts at the box's top.
  if (alignment.testFlag(Qt::AlignVCenter)) top += (box.height() - block) / 2;
  const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
  for (const QString& line : lines) {
    const QRect line_box(box.left(), top, box.width(), line_height);
    style.drawItemText(&painter, line_box, static_cast<int>(horizontal | Qt::AlignVCenter), palette,
                       enabled, line, role);
    top += step;
  }
}

}  // namespace

WrappingButton::WrappingButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

QRect WrappingButton::caption_box() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  // Where the style puts a button's label, less the margin it keeps beside
  // a caption so that the text does not touch the edges.
  const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) / 2;
  return style()
      ->subElementRect(QStyle::SE_PushButtonContents, &option, this)
      .adjusted(margin, 0, -margin, 0);
}

CaptionLayout WrappingButton::caption_layout() const {
  const QSize box = caption_box().size();
  // Any change of text, font or box size makes a new layout; otherwise a paint reuses the cached
  // one.
  if (!cached_ || cached_->text != text() || cached_->font != font() || cached_->box != box) {
    cached_ = Cached{text(), font(), box, fit_caption(text(), font(), box)};
  }
  return cached_->layout;
}

void WrappingButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The style draws the bevel and the focus rectangle; the caption is drawn
  // here, wrapped.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  QRect box = caption_box();
  // A pressed or checked button moves its caption by the style's shift, keeping it in step with
  // the pressed look.
  if (option.state & (QStyle::State_On | QStyle::State_Sunken)) {
    box.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                  style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  }
  const CaptionLayout layout = caption_layout();
  // The clip is the whole widget, so a caption that is cut may reach into the margins but never
  // past the button.
  painter.setClipRect(rect());
  draw_lines(painter, *style(), box, Qt::AlignCenter, layout.lines, layout.font, palette(),
             isEnabled(), QPalette::ButtonText);
}

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(true);
  // Plain text keeps characters that look like markup literal, as the wrapping measures them.
  setTextFormat(Qt::PlainText);
}

QStringList WrappedLabel::caption_lines() const {
  return wrap_caption(text(), font(), contentsRect().width());
}

int WrappedLabel::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  // The same wrapping as paintEvent, at the width less the side margins.
  const QStringList lines = wrap_caption(text(), font(), width - margins.left() - margins.right());
  return static_cast<int>(std::ceil(caption_height(lines, font()))) + margins.top() +
         margins.bottom();
}

QSize WrappedLabel::sizeHint() const {
  // The width comes from QLabel's own hint; the height then follows the wrapped lines at that
  // width.
  const int width = QLabel::sizeHint().width();
  return {width, heightForWidth(width)};
}

void WrappedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  draw_lines(painter, *style(), contentsRect(), alignment(), caption_lines(), font(), palette(),
             isEnabled(), foregroundRole());
}

}  // namespace morvane

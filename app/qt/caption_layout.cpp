/*
 * Finds where a caption may break, wraps it greedily to a width and, when it still does not fit,
 * shrinks the font step by step. caption_breaks keeps a position only where ICU's Chinese line
 * iterator and word iterator both see a boundary. paragraphs_of splits the text at line ends and
 * finds each paragraph's breaks once, and wrap_paragraphs reuses those breaks at every font size
 * that fit_caption tries.
 */
#include "caption_layout.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QFontMetricsF>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace morvane {
namespace {

icu::UnicodeString icu_text(const QString& text) {
  // QString and ICU both hold UTF-16, so offsets from the iterators index the QString directly.
  return {reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size())};
}

bool has_letter_or_number(QStringView text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Height of a caption's lines: each line's height, the leading between.
qreal lines_height(qsizetype count, const QFontMetricsF& metrics) {
  if (count == 0) return 0;
  // Three lines at height 16 with leading 2 take 3 * 16 + 2 * 2 = 52; a negative leading counts as
  // 0.
  return static_cast<qreal>(count) * metrics.height() +
         static_cast<qreal>(count - 1) * std::max<qreal>(metrics.leading(), 0);
}

// A line of the text as given, with the places where it may break.
struct Paragraph {
  QString text;
  QList<qsizetype> breaks;
};

QList<Paragraph> paragraphs_of(const QString& text) {
  // CR LF comes first in the alternation, so a Windows line end makes one split, not an extra
  // empty paragraph.
  static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\n|\r"));
  QList<Paragraph> paragraphs;
  for (const QString& paragraph : text.split(kLineEnd)) {
    paragraphs.append({paragraph, caption_breaks(paragraph)});
  }
  return paragraphs;
}

void wrap_paragraph(const Paragraph& paragraph, const QFontMetricsF& metrics, qreal width,
                    QStringList& lines) {
  const QString& text = paragraph.text;
  const QList<qsizetype>& breaks = paragraph.breaks;
  qsizetype line_start = 0;
  qsizetype fitted_end = -1;  // the last break at which the line still fits
  for (qsizetype i = 0; i <= breaks.size(); ++i) {
    const qsizetype end = i < breaks.size() ? breaks[i] : text.size();
    const QString candidate = text.mid(line_start, end - line_start).trimmed();
    // The fitted_end < 0 test accepts the first candidate even when it is too wide, so a line is
    // never empty and an over-wide word stays whole.
    if (metrics.horizontalAdvance(candidate) <= width || fitted_end < 0) {
      fitted_end = end;
      continue;
    }
    // With breaks at 4 and 9 in 12 units and 0..9 too wide, this emits 0..4 and the next line
    // starts at 4, already holding the text up to 9.
    lines << text.mid(line_start, fitted_end - line_start).trimmed();
    line_start = fitted_end;
    fitted_end = end;
  }
  lines << text.mid(line_start).trimmed();
}

QStringList wrap_paragraphs(const QList<Paragraph>& paragraphs, const QFont& font, qreal width) {
  const QFontMetricsF metrics(font);
  QStringList lines;
  for (const Paragraph& paragraph : paragraphs) {
    // An empty paragraph keeps an empty line, so a blank line still takes height.
    if (paragraph.text.isEmpty()) {
      lines << QString();
      continue;
    }
    wrap_paragraph(paragraph, metrics, width, lines);
  }
  return lines;
}

}  // namespace

QList<qsizetype> caption_breaks(const QString& text) {
  QList<qsizetype> breaks;
  if (text.size() < 2) return breaks;
  const icu::UnicodeString unicode = icu_text(text);
  // Chinese first: its dictionary segments the ideographs; other scripts
  // break by their own rules whatever the locale.
  const icu::Locale locale("zh");
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> lines(
      icu::BreakIterator::createLineInstance(locale, status));
  const std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(locale, status));
  if (U_FAILURE(status) || lines == nullptr || words == nullptr) return breaks;
  lines->setText(unicode);
  words->setText(unicode);
  for (int32_t at = lines->next(); at != icu::BreakIterator::DONE; at = lines->next()) {
    const auto position = static_cast<qsizetype>(at);
    // The iterator's last boundary is the end of the text, which is not a break inside it.
    if (position >= text.size()) break;
    if (!words->isBoundary(at)) continue;
    const QStringView view(text);
    // A break needs a letter or number on both sides, so symbols at either end stay with their
    // word.
    if (!has_letter_or_number(view.first(position)) ||
        !has_letter_or_number(view.sliced(position))) {
      continue;
    }
    breaks << position;
  }
  return breaks;
}

QStringList wrap_caption(const QString& text, const QFont& font, qreal width) {
  return wrap_paragraphs(paragraphs_of(text), font, width);
}

qreal caption_height(const QStringList& lines, const QFont& font) {
  return lines_height(lines.size(), QFontMetricsF(font));
}

CaptionLayout fit_caption(const QString& text, const QFont& font, QSizeF box) {
  const auto fits = [&](const CaptionLayout& layout) {
    const QFontMetricsF metrics(layout.font);
    return lines_height(layout.lines.size(), metrics) <= box.height() &&
           std::all_of(layout.lines.begin(), layout.lines.end(), [&](const QString& line) {
             return metrics.horizontalAdvance(line) <= box.width();
           });
  };
  const QList<Paragraph> paragraphs = paragraphs_of(text);
  CaptionLayout layout{font, wrap_paragraphs(paragraphs, font, box.width())};
  layout.fits = fits(layout);
  if (layout.fits) return layout;
  // In points where the font was given so, else in pixels; 5 % a step.
  const bool in_points = font.pointSizeF() > 0;
  const qreal size = in_points ? font.pointSizeF() : static_cast<qreal>(font.pixelSize());
  // Steps 19 down to 10 over 20 try 95 % down to 50 %: at 12 pt, 11.4 pt first and 6 pt last. The
  // last attempt is kept even when it fails, so fits can come back false.
  for (int step = 19; step >= 10; --step) {
    CaptionLayout smaller{font, {}};
    if (in_points) {
      smaller.font.setPointSizeF(size * step / 20);
    } else {
      // A pixel size is truncated and never goes below 1.
      smaller.font.setPixelSize(std::max(1, static_cast<int>(size * step / 20)));
    }
    smaller.lines = wrap_paragraphs(paragraphs, smaller.font, box.width());
    smaller.fits = fits(smaller);
    layout = smaller;
    if (layout.fits) break;
  }
  return layout;
}

}  // namespace morvane

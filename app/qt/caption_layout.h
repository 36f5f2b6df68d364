// Captions of buttons and labels broken into lines the way the desktop's
// language breaks them: between words, never inside one. Qt's own line
// breaking may break between any two ideographs ("转" / "换"); here the
// breaks are where ICU allows a line to break and its word segmentation (a
// dictionary for Chinese) sees a word boundary.
#pragma once

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace morvane {

// The positions (UTF-16 offsets, strictly inside the text) where a line may
// end. A symbol keeps to the word beside it: "↑转回汉字↑" never leaves an arrow
// alone on a line.
[[nodiscard]] QList<qsizetype> caption_breaks(const QString& text);

// The text in lines no wider than `width` at `font`, filled greedily; a
// word wider than that stays whole on a line of its own. CR LF or LF in the
// text end a line; an empty line stays.
[[nodiscard]] QStringList wrap_caption(const QString& text, const QFont& font, qreal width);

struct CaptionLayout {
  QFont font;
  QStringList lines;
  bool fits = false;  // false: even the smallest font leaves it cut
};

// The height that `lines` take at `font`.
[[nodiscard]] qreal caption_height(const QStringList& lines, const QFont& font);

// The caption wrapped inside `box` at `font`; where it does not fit (a word
// wider than the box, more lines than its height holds), at the largest
// smaller font that fits, down to half the size.
[[nodiscard]] CaptionLayout fit_caption(const QString& text, const QFont& font, QSizeF box);

}  // namespace morvane

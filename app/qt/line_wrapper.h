// Line breaks for a text of many megabytes, placed without shaping it: every
// character's advance is measured once and cached, so a line break costs a
// table look-up per unit. A wrapped text breaks anywhere at its width, never
// inside a character; an edit re-wraps only from the line it touches until
// the old breaks line up again.
//
// Nothing here draws or needs a widget; the measuring of a code point is
// handed in, so the wrapping can be checked with made-up widths.
#pragma once

#include <QChar>
#include <QHash>
#include <QStringView>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

namespace morvane {

// At most this many units make one line: a line of 400 000 combining marks
// on one letter looks the same with its first few thousand.
constexpr qsizetype kMaxLineUnits = 4096;
// A tab is as wide as this many spaces.
constexpr int kTabSpaces = 8;

constexpr bool is_line_break(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// A code point that belongs to the character before it: a mark, a joiner, a
// variation selector, a skin tone, a tag.
bool attaches(char32_t c);

// Per-character advances, cached for the whole Basic Multilingual Plane.
class CharacterWidths {
 public:
  // The advance of one code point drawn alone.
  using Measure = std::function<qreal(char32_t)>;

  explicit CharacterWidths(Measure measure);

  // Forgets what was measured, as after a change of font.
  void forget();

  // The advance of the code point at `position`; `next` is set past it.
  [[nodiscard]] qreal advance(QStringView text, qsizetype position, qsizetype* next) const;
  // Whether the code point at `position` belongs to the character before it.
  [[nodiscard]] bool joins_previous(QStringView text, qsizetype position) const;

  // Where the caret goes from `position` one character on or back: over a
  // surrogate pair, CR LF, and a letter with its marks, whole.
  [[nodiscard]] qsizetype next_character(QStringView text, qsizetype position) const;
  [[nodiscard]] qsizetype previous_character(QStringView text, qsizetype position) const;

  // The cached advance of each unit of the plane, negative while unknown.
  [[nodiscard]] const float* known() const { return advances_.data(); }

 private:
  Measure measure_;
  mutable std::vector<float> advances_;
  mutable std::vector<std::uint8_t> joins_;
  mutable QHash<char32_t, float> astral_advances_;
};

// The line starts of a text wrapped at a width; the first is always 0.
class LineWrapper {
 public:
  explicit LineWrapper(const CharacterWidths& widths) : widths_(widths) {}

  void wrap_all(QStringView text, qreal width);
  // After [start, start + removed_length) of the text was replaced by
  // `inserted_length` units, now in `text`.
  void rewrap(QStringView text, qreal width, qsizetype start, qsizetype removed_length,
              qsizetype inserted_length);

  [[nodiscard]] qsizetype line_count() const { return std::ssize(starts_); }
  [[nodiscard]] qsizetype line_of(qsizetype position) const;
  // The start of `line`, clamped to the lines there are.
  [[nodiscard]] qsizetype line_start(qsizetype line) const;
  // Where the line's text ends, before its line break if it has one.
  [[nodiscard]] qsizetype line_text_end(QStringView text, qsizetype line) const;

 private:
  // Appends the line starts after `from`, itself a line start, to the end of
  // the text or up to the first start for which `stop` holds; returns that
  // start, or -1.
  qsizetype wrap_lines(QStringView text, qreal width, qsizetype from,
                       std::vector<qsizetype>& starts,
                       const std::function<bool(qsizetype)>& stop) const;

  const CharacterWidths& widths_;
  std::vector<qsizetype> starts_{0};
};

}  // namespace morvane

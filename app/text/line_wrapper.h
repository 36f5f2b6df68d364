// Line breaks for a text of many megabytes, placed without shaping it: every
// character's advance is measured once and cached, so a line break costs a
// table look-up per unit. A wrapped text breaks anywhere at its width, never
// inside a character; an edit re-wraps only from the line it touches until
// the old breaks line up again.
//
// Nothing here draws or needs a toolkit; the measuring of a code point and
// the telling of combining marks are handed in, so the wrapping can be
// checked with made-up widths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvane {

// At most this many units make one line: a line of 400 000 combining marks
// on one letter looks the same with its first few thousand.
constexpr std::ptrdiff_t kMaxLineUnits = 4096;
// A tab is as wide as this many spaces.
constexpr int kTabSpaces = 8;

constexpr bool is_line_break(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// `position` clamped to the text and moved back off the middle of a
// surrogate pair or of a CR LF: a caret never stands between the halves.
std::ptrdiff_t unit_boundary(std::u16string_view text, std::ptrdiff_t position);

// Per-character advances, cached for the whole Basic Multilingual Plane.
class CharacterWidths {
 public:
  // The advance of one code point drawn alone.
  using Measure = std::function<double(char32_t)>;
  // Whether a code point is a combining mark (of Unicode's categories Mn, Mc
  // and Me), as the platform's character tables tell.
  using IsMark = std::function<bool(char32_t)>;

  CharacterWidths(Measure measure, IsMark is_mark);

  // Forgets what was measured, as after a change of font.
  void forget();

  // The advance of the code point at `position`; `next` is set past it.
  [[nodiscard]] double advance(std::u16string_view text, std::ptrdiff_t position,
                               std::ptrdiff_t* next) const;
  // Whether the code point at `position` belongs to the character before it.
  [[nodiscard]] bool joins_previous(std::u16string_view text, std::ptrdiff_t position) const;
  // A code point that belongs to the character before it: a mark, a joiner,
  // a variation selector, a skin tone, a tag.
  [[nodiscard]] bool attaches(char32_t c) const;

  // Where the caret goes from `position` one character on or back: over a
  // surrogate pair, CR LF, and a letter with its marks, whole.
  [[nodiscard]] std::ptrdiff_t next_character(std::u16string_view text,
                                              std::ptrdiff_t position) const;
  [[nodiscard]] std::ptrdiff_t previous_character(std::u16string_view text,
                                                  std::ptrdiff_t position) const;

  // The cached advance of each unit of the plane, negative while unknown.
  [[nodiscard]] const float* known() const { return advances_.data(); }

 private:
  Measure measure_;
  IsMark is_mark_;
  mutable std::vector<float> advances_;
  mutable std::vector<std::uint8_t> joins_;
  mutable std::unordered_map<char32_t, float> astral_advances_;
};

// Where a one-line view of `text`, `room` wide, starts showing it after its
// caret moved to `caret`: the caret and the character after it stay in view,
// moving the start as little as it can, and near the end the text fills the
// view rather than leaving room after it.
std::ptrdiff_t one_line_view_start(std::u16string_view text, const CharacterWidths& widths,
                                   std::ptrdiff_t start, std::ptrdiff_t caret, double room);

// The line starts of a text wrapped at a width; the first is always 0.
class LineWrapper {
 public:
  explicit LineWrapper(const CharacterWidths& widths) : widths_(widths) {}

  void wrap_all(std::u16string_view text, double width);
  // After [start, start + removed_length) of the text was replaced by
  // `inserted_length` units, now in `text`.
  void rewrap(std::u16string_view text, double width, std::ptrdiff_t start,
              std::ptrdiff_t removed_length, std::ptrdiff_t inserted_length);

  [[nodiscard]] std::ptrdiff_t line_count() const { return std::ssize(starts_); }
  [[nodiscard]] std::ptrdiff_t line_of(std::ptrdiff_t position) const;
  // The start of `line`, clamped to the lines there are.
  [[nodiscard]] std::ptrdiff_t line_start(std::ptrdiff_t line) const;
  // Where the line's text ends, before its line break if it has one.
  [[nodiscard]] std::ptrdiff_t line_text_end(std::u16string_view text, std::ptrdiff_t line) const;

 private:
  // Appends the line starts after `from`, itself a line start, to the end of
  // the text or up to the first start for which `stop` holds; returns that
  // start, or -1.
  std::ptrdiff_t wrap_lines(std::u16string_view text, double width, std::ptrdiff_t from,
                            std::vector<std::ptrdiff_t>& starts,
                            const std::function<bool(std::ptrdiff_t)>& stop) const;

  const CharacterWidths& widths_;
  std::vector<std::ptrdiff_t> starts_{0};
};

}  // namespace morvane

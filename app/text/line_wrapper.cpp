#include "line_wrapper.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "unicode.h"

namespace morvane {
namespace {

constexpr float kUnknown = -1.0F;

bool is_pair_at(std::u16string_view text, std::ptrdiff_t position) {
  const auto at = static_cast<std::size_t>(position);
  return unicode::is_high_surrogate(text[at]) && at + 1 < text.size() &&
         unicode::is_low_surrogate(text[at + 1]);
}

char32_t pair_at(std::u16string_view text, std::ptrdiff_t position) {
  const auto at = static_cast<std::size_t>(position);
  return unicode::join_surrogates(text[at], text[at + 1]);
}

char16_t unit(std::u16string_view text, std::ptrdiff_t position) {
  return text[static_cast<std::size_t>(position)];
}

}  // namespace

std::ptrdiff_t unit_boundary(std::u16string_view text, std::ptrdiff_t position) {
  position = std::clamp<std::ptrdiff_t>(position, 0, std::ssize(text));
  if (position > 0 && position < std::ssize(text) &&
      ((unicode::is_low_surrogate(unit(text, position)) &&
        unicode::is_high_surrogate(unit(text, position - 1))) ||
       (unit(text, position) == u'\n' && unit(text, position - 1) == u'\r'))) {
    --position;
  }
  return position;
}

// --- character widths -------------------------------------------------------

CharacterWidths::CharacterWidths(Measure measure, IsMark is_mark)
    : measure_(std::move(measure)), is_mark_(std::move(is_mark)) {
  forget();
}

void CharacterWidths::forget() {
  advances_.assign(0x10000, kUnknown);
  joins_.assign(0x10000, 0);
  astral_advances_.clear();
}

bool CharacterWidths::attaches(char32_t c) const {
  return is_mark_(c) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

double CharacterWidths::advance(std::u16string_view text, std::ptrdiff_t position,
                                std::ptrdiff_t* next) const {
  const char16_t c = unit(text, position);
  if (is_pair_at(text, position)) {
    *next = position + 2;
    const char32_t code = pair_at(text, position);
    auto found = astral_advances_.find(code);
    if (found == astral_advances_.end()) {
      const float width = attaches(code) ? 0.0F : static_cast<float>(measure_(code));
      found = astral_advances_.emplace(code, width).first;
    }
    return found->second;
  }
  *next = position + 1;
  float& width = advances_[c];
  if (width == kUnknown) {
    if (is_mark_(c)) {
      width = 0.0F;
    } else if (c == u'\t') {
      width = static_cast<float>(kTabSpaces * measure_(u' '));
    } else {
      width = static_cast<float>(measure_(c));
    }
  }
  return width;
}

bool CharacterWidths::joins_previous(std::u16string_view text, std::ptrdiff_t position) const {
  const char16_t c = unit(text, position);
  if (unicode::is_high_surrogate(c)) {
    return is_pair_at(text, position) && attaches(pair_at(text, position));
  }
  std::uint8_t& joins = joins_[c];
  if (joins == 0) joins = attaches(c) ? 2 : 1;
  return joins == 2;
}

std::ptrdiff_t CharacterWidths::next_character(std::u16string_view text,
                                               std::ptrdiff_t position) const {
  const std::ptrdiff_t size = std::ssize(text);
  if (position >= size) return size;
  if (unit(text, position) == u'\r' && position + 1 < size && unit(text, position + 1) == u'\n') {
    return position + 2;
  }
  const auto code_point_end = [&](std::ptrdiff_t at) {
    return at + (is_pair_at(text, at) ? 2 : 1);
  };
  std::ptrdiff_t next = code_point_end(position);
  while (next < size && joins_previous(text, next)) next = code_point_end(next);
  return next;
}

std::ptrdiff_t CharacterWidths::previous_character(std::u16string_view text,
                                                   std::ptrdiff_t position) const {
  if (position <= 0) return 0;
  position = std::min(position, std::ssize(text));
  const auto code_point_before = [&](std::ptrdiff_t at) {
    return at >= 2 && unicode::is_low_surrogate(unit(text, at - 1)) &&
                   unicode::is_high_surrogate(unit(text, at - 2))
               ? at - 2
               : at - 1;
  };
  if (position >= 2 && unit(text, position - 1) == u'\n' && unit(text, position - 2) == u'\r') {
    return position - 2;
  }
  std::ptrdiff_t start = code_point_before(position);
  while (start > 0 && joins_previous(text, start)) start = code_point_before(start);
  return start;
}

// --- the one-line view ------------------------------------------------------

std::ptrdiff_t one_line_view_start(std::u16string_view text, const CharacterWidths& widths,
                                   std::ptrdiff_t start, std::ptrdiff_t caret, double room) {
  const std::ptrdiff_t size = std::ssize(text);
  start = std::min(start, size);
  // The width of [from, to), or -1 once it is more than the room.
  const auto width_between = [&](std::ptrdiff_t from, std::ptrdiff_t to) -> double {
    if (to - from > kMaxLineUnits) return -1;
    double x = 0;
    for (std::ptrdiff_t at = from; at < to;) {
      x += widths.advance(text, at, &at);
      if (x > room) return -1;
    }
    return x;
  };
  // The earliest start from which [start, to) still fits.
  const auto fitting_start = [&](std::ptrdiff_t to) {
    std::ptrdiff_t first = to;
    double x = 0;
    while (first > 0 && to - first < kMaxLineUnits) {
      const std::ptrdiff_t before = first >= 2 &&
                                            unicode::is_low_surrogate(unit(text, first - 1)) &&
                                            unicode::is_high_surrogate(unit(text, first - 2))
                                        ? first - 2
                                        : first - 1;
      std::ptrdiff_t next = before;
      x += widths.advance(text, before, &next);
      if (x > room) break;
      first = before;
    }
    return first;
  };
  // The character after the caret is shown with it.
  const std::ptrdiff_t caret_end = std::min(
      size, caret + (caret < size && unicode::is_high_surrogate(unit(text, caret)) ? 2 : 1));
  if (caret < start) {
    start = caret;
  } else if (width_between(start, caret_end) < 0) {
    start = fitting_start(caret_end);
  }
  if (start > 0 && width_between(start, size) >= 0) start = std::min(start, fitting_start(size));
  return start;
}

// --- wrapping ---------------------------------------------------------------

std::ptrdiff_t LineWrapper::wrap_lines(std::u16string_view text, double width, std::ptrdiff_t from,
                                       std::vector<std::ptrdiff_t>& starts,
                                       const std::function<bool(std::ptrdiff_t)>& stop) const {
  const std::ptrdiff_t size = std::ssize(text);
  const char16_t* units = text.data();
  double x = 0;
  std::ptrdiff_t at = from;
  std::ptrdiff_t line_start = from;
  const auto start_line = [&](std::ptrdiff_t start) {
    if (stop && stop(start)) return false;
    starts.push_back(start);
    x = 0;
    line_start = start;
    return true;
  };
  const float* known = widths_.known();
  while (at < size) {
    const char16_t c = units[at];
    // The common case first: a character of the BMP whose advance is known
    // and which breaks no line. The rest takes the long way.
    std::ptrdiff_t next = at + 1;
    double width_here = !unicode::is_surrogate(c) && !is_line_break(c) ? known[c] : kUnknown;
    if (width_here < 0) {
      if (is_line_break(c)) {
        if (c == u'\r' && next < size && units[next] == u'\n') ++next;
        if (!start_line(next)) return next;
        at = next;
        continue;
      }
      width_here = widths_.advance(text, at, &next);
    }
    // A line never holds more than can be shown: zero-width marks alone
    // would otherwise make a line no width can break.
    if ((x > 0 && x + width_here > width && !widths_.joins_previous(text, at)) ||
        at - line_start >= kMaxLineUnits) {
      if (!start_line(at)) return at;
    }
    x += width_here;
    at = next;
  }
  return -1;
}

void LineWrapper::wrap_all(std::u16string_view text, double width) {
  starts_.assign(1, 0);
  wrap_lines(text, width, 0, starts_, {});
}

void LineWrapper::rewrap(std::u16string_view text, double width, std::ptrdiff_t start,
                         std::ptrdiff_t removed_length, std::ptrdiff_t inserted_length) {
  const std::ptrdiff_t shift = inserted_length - removed_length;
  // A line before the edited one may end differently when the edit joins a
  // mark to it.
  const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, line_of(start) - 1);
  const std::ptrdiff_t edited_end = start + inserted_length;
  std::vector<std::ptrdiff_t> fresh;
  std::size_t old_index = 0;
  // Wrapping depends only on the text after a line start, so once a new start
  // past the edit meets an old one, every later start is the old one moved.
  const std::ptrdiff_t met = wrap_lines(
      text, width, starts_[static_cast<std::size_t>(first)], fresh, [&](std::ptrdiff_t new_start) {
        if (new_start < edited_end) return false;
        const auto found =
            std::lower_bound(starts_.begin() + first + 1, starts_.end(), new_start - shift);
        if (found == starts_.end() || *found != new_start - shift) return false;
        old_index = static_cast<std::size_t>(found - starts_.begin());
        return true;
      });
  std::vector<std::ptrdiff_t> tail;
  if (met >= 0) {
    tail.assign(starts_.begin() + static_cast<std::ptrdiff_t>(old_index), starts_.end());
    for (std::ptrdiff_t& line_start : tail) line_start += shift;
  }
  starts_.resize(static_cast<std::size_t>(first) + 1);
  starts_.insert(starts_.end(), fresh.begin(), fresh.end());
  starts_.insert(starts_.end(), tail.begin(), tail.end());
}

std::ptrdiff_t LineWrapper::line_of(std::ptrdiff_t position) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
  return std::max<std::ptrdiff_t>(0, (after - starts_.begin()) - 1);
}

std::ptrdiff_t LineWrapper::line_start(std::ptrdiff_t line) const {
  return starts_[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(line, 0, line_count() - 1))];
}

std::ptrdiff_t LineWrapper::line_text_end(std::u16string_view text, std::ptrdiff_t line) const {
  const std::ptrdiff_t start = line_start(line);
  std::ptrdiff_t end = line + 1 < line_count() ? line_start(line + 1) : std::ssize(text);
  if (end > start && is_line_break(unit(text, end - 1))) {
    --end;
    if (unit(text, end) == u'\n' && end > start && unit(text, end - 1) == u'\r') --end;
  }
  return end;
}

}  // namespace morvane

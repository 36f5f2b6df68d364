/*
 * Measures characters and splits text into wrapped lines, held as a sorted vector of line start
 * offsets. CharacterWidths caches the advance of each BMP unit in a table with one slot per UTF-16
 * value and the advance of each astral code point in a hash. Marks and the code points listed in
 * attaches take zero width and join the character before them. LineWrapper reads known widths
 * through widths_.known() in its fast loop. rewrap starts one line before an edit and stops where
 * a new line start matches an old one moved by the edit.
 */
#include "line_wrapper.h"

#include <QString>
#include <algorithm>
#include <utility>

#include "unicode.h"

namespace morvane {
namespace {

// Marks a slot not measured yet; wrap_lines sends any negative entry down the slow path.
constexpr float kUnknown = -1.0F;

bool is_mark(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
      return true;
    default:
      return false;
  }
}

bool is_pair_at(QStringView text, qsizetype position) {
  // A high surrogate at the end of the text, or followed by anything but a low surrogate, is
  // treated as a lone unit.
  return text[position].isHighSurrogate() && position + 1 < text.size() &&
         text[position + 1].isLowSurrogate();
}

}  // namespace

bool attaches(char32_t c) {
  return is_mark(c) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

// --- character widths -------------------------------------------------------

CharacterWidths::CharacterWidths(Measure measure) : measure_(std::move(measure)) {
  forget();
}

void CharacterWidths::forget() {
  // forget empties both caches, so every width is measured again on its next use.
  advances_.assign(0x10000, kUnknown);
  joins_.assign(0x10000, 0);
  astral_advances_.clear();
}

qreal CharacterWidths::advance(QStringView text, qsizetype position, qsizetype* next) const {
  const char16_t c = text[position].unicode();
  if (is_pair_at(text, position)) {
    *next = position + 2;
    const char32_t code = QChar::surrogateToUcs4(c, text[position + 1].unicode());
    auto found = astral_advances_.constFind(code);
    if (found == astral_advances_.constEnd()) {
      // An astral code point that attaches gets width 0 without a call to measure_.
      const float width = attaches(code) ? 0.0F : static_cast<float>(measure_(code));
      found = astral_advances_.insert(code, width);
    }
    return *found;
  }
  *next = position + 1;
  float& width = advances_[c];
  if (width == kUnknown) {
    if (is_mark(c)) {
      width = 0.0F;
    } else if (c == u'\t') {
      // A tab is as wide as kTabSpaces spaces.
      width = static_cast<float>(kTabSpaces * measure_(u' '));
    } else {
      width = static_cast<float>(measure_(c));
    }
  }
  return width;
}

bool CharacterWidths::joins_previous(QStringView text, qsizetype position) const {
  const char16_t c = text[position].unicode();
  if (QChar::isHighSurrogate(c)) {
    // A high surrogate joins only as the start of a pair whose code point attaches.
    return is_pair_at(text, position) &&
           attaches(QChar::surrogateToUcs4(c, text[position + 1].unicode()));
  }
  std::uint8_t& joins = joins_[c];
  // 0 is unknown, 1 stands alone, 2 attaches, so attaches runs once for each BMP unit.
  if (joins == 0) joins = attaches(c) ? 2 : 1;
  return joins == 2;
}

qsizetype CharacterWidths::next_character(QStringView text, qsizetype position) const {
  const qsizetype size = text.size();
  if (position >= size) return size;
  // CR LF counts as one character, so a step never stops between the two.
  if (text[position] == u'\r' && position + 1 < size && text[position + 1] == u'\n') {
    return position + 2;
  }
  const auto code_point_end = [&](qsizetype at) { return at + (is_pair_at(text, at) ? 2 : 1); };
  qsizetype next = code_point_end(position);
  while (next < size && joins_previous(text, next)) next = code_point_end(next);
  return next;
}

qsizetype CharacterWidths::previous_character(QStringView text, qsizetype position) const {
  if (position <= 0) return 0;
  position = std::min(position, text.size());
  const auto code_point_before = [&](qsizetype at) {
    return at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? at - 2
                                                                                      : at - 1;
  };
  if (position >= 2 && text[position - 1] == u'\n' && text[position - 2] == u'\r') {
    return position - 2;
  }
  qsizetype start = code_point_before(position);
  while (start > 0 && joins_previous(text, start)) start = code_point_before(start);
  return start;
}

// --- wrapping ---------------------------------------------------------------

qsizetype LineWrapper::wrap_lines(QStringView text, qreal width, qsizetype from,
                                  std::vector<qsizetype>& starts,
                                  const std::function<bool(qsizetype)>& stop) const {
  const qsizetype size = text.size();
  const QChar* units = text.data();
  qreal x = 0;
  qsizetype at = from;
  qsizetype line_start = from;
  const auto start_line = [&](qsizetype start) {
    if (stop && stop(start)) return false;
    starts.push_back(start);
    x = 0;
    line_start = start;
    return true;
  };
  const float* known = widths_.known();
  while (at < size) {
    const char16_t c = units[at].unicode();
    // The common case first: a character of the BMP whose advance is known
    // and which breaks no line. The rest takes the long way.
    qsizetype next = at + 1;
    // Surrogates and line breaks are forced to kUnknown here, and an unmeasured unit reads
    // negative too, so all of them take the long way.
    qreal width_here = !unicode::is_surrogate(c) && !is_line_break(c) ? known[c] : kUnknown;
    if (width_here < 0) {
      if (is_line_break(c)) {
        if (c == u'\r' && next < size && units[next] == u'\n') ++next;
        // When stop agrees, the start it was offered is returned.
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
  // -1: the text ran out without stop agreeing.
  return -1;
}

void LineWrapper::wrap_all(QStringView text, qreal width) {
  // The first line always starts at 0, so starts_ is never empty.
  starts_.assign(1, 0);
  wrap_lines(text, width, 0, starts_, {});
}

void LineWrapper::rewrap(QStringView text, qreal width, qsizetype start, qsizetype removed_length,
                         qsizetype inserted_length) {
  const qsizetype shift = inserted_length - removed_length;
  // A line before the edited one may end differently when the edit joins a
  // mark to it.
  const qsizetype first = std::max<qsizetype>(0, line_of(start) - 1);
  const qsizetype edited_end = start + inserted_length;
  std::vector<qsizetype> fresh;
  std::size_t old_index = 0;
  // Wrapping depends only on the text after a line start, so once a new start
  // past the edit meets an old one, every later start is the old one moved.
  const qsizetype met = wrap_lines(
      text, width, starts_[static_cast<std::size_t>(first)], fresh, [&](qsizetype new_start) {
        if (new_start < edited_end) return false;
        const auto found =
            std::lower_bound(starts_.begin() + first + 1, starts_.end(), new_start - shift);
        if (found == starts_.end() || *found != new_start - shift) return false;
        old_index = static_cast<std::size_t>(found - starts_.begin());
        return true;
      });
  std::vector<qsizetype> tail;
  // When they meet, the old starts from the match on are kept and moved by shift; otherwise fresh
  // holds every later start.
  if (met >= 0) {
    tail.assign(starts_.begin() + static_cast<std::ptrdiff_t>(old_index), starts_.end());
    for (qsizetype& line_start : tail) line_start += shift;
  }
  // The start of line first is kept, because wrap_lines does not push its starting position again.
  starts_.resize(static_cast<std::size_t>(first) + 1);
  starts_.insert(starts_.end(), fresh.begin(), fresh.end());
  starts_.insert(starts_.end(), tail.begin(), tail.end());
}

qsizetype LineWrapper::line_of(qsizetype position) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), position);
  return std::max<qsizetype>(0, (after - starts_.begin()) - 1);
}

qsizetype LineWrapper::line_start(qsizetype line) const {
  // A line index out of range is clamped to the first or last line.
  return starts_[static_cast<std::size_t>(std::clamp<qsizetype>(line, 0, line_count() - 1))];
}

qsizetype LineWrapper::line_text_end(QStringView text, qsizetype line) const {
  const qsizetype start = line_start(line);
  qsizetype end = line + 1 < line_count() ? line_start(line + 1) : text.size();
  // A line's text ends before its break, and CR LF takes off both units.
  if (end > start && is_line_break(text[end - 1].unicode())) {
    --end;
    if (text[end] == u'\n' && end > start && text[end - 1] == u'\r') --end;
  }
  return end;
}

}  // namespace morvane

#include "text_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "named_references.h"
#include "unicode.h"

namespace morvane {
namespace {

constexpr std::uint32_t kTooLarge = 0x110000;  // digits saturate here

inline bool is_ascii_alphanumeric(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What numeric references to 0x80..0x9F stand for (0: kept as they are).
constexpr std::array<char16_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct Match {
  enum Kind { kNone, kFound, kNeedMore } kind = kNone;
  std::size_t length = 0;  // input units, the "&" or "\" included
  std::uint32_t first = 0;
  std::uint32_t second = 0;  // 0: none
};

constexpr Match kNone{};
constexpr Match kNeedMore{Match::kNeedMore};

// The text from a "\" or "&" on; reading past its end means "no match" when
// the text is final and "wait for more" otherwise.
class Cursor {
 public:
  Cursor(const char16_t* s, std::size_t size, bool final) : s_(s), size_(size), final_(final) {}
  [[nodiscard]] bool has(std::size_t i) const { return i < size_; }
  [[nodiscard]] char16_t operator[](std::size_t i) const { return s_[i]; }
  [[nodiscard]] Match ran_out() const { return final_ ? kNone : kNeedMore; }
  [[nodiscard]] bool final() const { return final_; }

 private:
  const char16_t* s_;
  std::size_t size_;
  bool final_;
};

// `count` hex digits from `at`, or -1; -2 when the text ends before them.
std::int64_t fixed_hex(const Cursor& c, std::size_t at, int count) {
  std::int64_t value = 0;
  for (int k = 0; k < count; ++k) {
    if (!c.has(at + k)) return -2;
    const int digit = unicode::hex_digit_value(c[at + k]);
    if (digit < 0) return -1;
    value = value << 4 | digit;
  }
  return value;
}

Match code_point_match(std::size_t length, std::int64_t value) {
  if (value > unicode::kMaxCodePoint || unicode::is_surrogate(static_cast<std::uint32_t>(value)))
    return kNone;
  return {Match::kFound, length, static_cast<std::uint32_t>(value)};
}

Match backslash_match(const Cursor& c) {
  if (!c.has(1)) return c.ran_out();
  if (c[1] == u'U') {
    const std::int64_t value = fixed_hex(c, 2, 8);
    if (value == -2) return c.ran_out();
    return value < 0 ? kNone : code_point_match(10, value);
  }
  if (c[1] != u'u') return kNone;
  if (!c.has(2)) return c.ran_out();
  if (c[2] == u'{') {
    std::int64_t value = 0;
    std::size_t at = 3;
    for (; at < 9; ++at) {
      if (!c.has(at)) return c.ran_out();
      const int digit = unicode::hex_digit_value(c[at]);
      if (digit < 0) break;
      value = value << 4 | digit;
    }
    if (at == 3) return kNone;
    if (!c.has(at)) return c.ran_out();
    return c[at] == u'}' ? code_point_match(at + 1, value) : kNone;
  }
  const std::int64_t unit = fixed_hex(c, 2, 4);
  if (unit == -2) return c.ran_out();
  if (unit < 0) return kNone;
  const Match single{Match::kFound, 6, static_cast<std::uint32_t>(unit)};
  if (!unicode::is_high_surrogate(static_cast<std::uint32_t>(unit))) return single;
  // A high surrogate joins a low-surrogate escape that follows at once; at
  // the end of the text it stands alone.
  const Match alone = c.final() ? single : kNeedMore;
  if (!c.has(6)) return alone;
  if (c[6] != u'\\') return single;
  if (!c.has(7)) return alone;
  if (c[7] != u'u') return single;
  const std::int64_t low = fixed_hex(c, 8, 4);
  if (low == -2) return alone;
  if (low < 0 || !unicode::is_low_surrogate(static_cast<std::uint32_t>(low))) return single;
  return {Match::kFound, 12, static_cast<std::uint32_t>(unit), static_cast<std::uint32_t>(low)};
}

Match numeric_match(const Cursor& c) {
  const bool hex = c.has(2) && (c[2] == u'x' || c[2] == u'X');
  if (!c.has(2)) return c.ran_out();
  const std::size_t start = hex ? 3 : 2;
  std::uint32_t value = 0;
  std::size_t at = start;
  for (;; ++at) {
    if (!c.has(at)) {
      if (!c.final()) return kNeedMore;
      break;
    }
    const int digit = hex ? unicode::hex_digit_value(c[at]) : unicode::decimal_digit_value(c[at]);
    if (digit < 0) break;
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, kTooLarge);
  }
  if (at == start) return kNone;
  if (c.has(at) && c[at] == u';') ++at;
  if (value == 0 || value > unicode::kMaxCodePoint || unicode::is_surrogate(value))
    value = unicode::kReplacementCharacter;
  if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80] != 0) {
    value = kWindows1252[value - 0x80];
  }
  return {Match::kFound, at, value};
}

// The longest name of the table that the text after "&" starts with.
Match named_match(const Cursor& c) {
  const std::span<const NamedReference> table = named_references();
  auto lo = table.begin();
  auto hi = table.end();
  Match best;
  for (std::size_t k = 0; lo != hi; ++k) {
    // Names of exactly k characters sort first within the range.
    if (lo->name.size() == k) {
      best = {Match::kFound, k + 1, lo->first, lo->second};
      if (++lo == hi) break;
    }
    if (!c.has(k + 1)) return c.ran_out().kind == Match::kNeedMore ? kNeedMore : best;
    const char16_t unit = c[k + 1];
    if (unit >= 0x80) break;
    const char ch = static_cast<char>(unit);
    lo = std::lower_bound(lo, hi, ch,
                          [k](const NamedReference& r, char v) { return r.name[k] < v; });
    hi = std::upper_bound(lo, hi, ch,
                          [k](char v, const NamedReference& r) { return v < r.name[k]; });
  }
  return best;
}

Match match_at(const char16_t* s, std::size_t size, bool final) {
  const Cursor c(s, size, final);
  if (s[0] == u'\\') return backslash_match(c);
  if (!c.has(1)) return c.ran_out();
  if (s[1] == u'#') return numeric_match(c);
  if (is_ascii_alphanumeric(s[1])) return named_match(c);
  return kNone;
}

// Decodes `s[0, size)` onto `out`; unless `final` it stops at a match that
// may reach past `size` and returns how many units it took.
std::size_t decode_run(const char16_t* s, std::size_t size, bool final, std::u16string& out) {
  std::size_t i = 0;
  while (i < size) {
    const char16_t* special =
        std::find_if(s + i, s + size, [](char16_t c) { return c == u'&' || c == u'\\'; });
    const auto at = static_cast<std::size_t>(special - s);
    out.append(s + i, at - i);
    i = at;
    if (i == size) break;
    const Match match = match_at(s + i, size - i, final);
    switch (match.kind) {
      case Match::kNeedMore:
        return i;
      case Match::kNone:
        out += s[i++];
        break;
      case Match::kFound:
        unicode::append_code_point(out, match.first);
        if (match.second != 0) unicode::append_code_point(out, match.second);
        i += match.length;
        break;
    }
  }
  return size;
}

// A numeric reference whose digits run on is carried as "&#" or "&#x" and
// the fewest digits of its value, saturated: the outcome is the same.
void shorten_numeric(std::u16string& tail) {
  const bool hex = tail.size() > 2 && (tail[2] == u'x' || tail[2] == u'X');
  const std::size_t start = hex ? 3 : 2;
  std::uint32_t value = 0;
  for (std::size_t k = start; k < tail.size(); ++k) {
    const int digit =
        hex ? unicode::hex_digit_value(tail[k]) : unicode::decimal_digit_value(tail[k]);
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                    kTooLarge);
  }
  std::u16string digits;
  do {
    const std::uint32_t digit = value % (hex ? 16 : 10);
    digits.insert(digits.begin(),
                  static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10));
    value /= hex ? 16 : 10;
  } while (value != 0);
  tail.resize(start);
  tail += digits;
}

class TextDecoderStream final : public PieceConverter {
 public:
  bool convert(std::u16string_view piece, bool last) override {
    carry_.append(piece);
    out_.clear();
    const std::size_t taken = decode_run(carry_.data(), carry_.size(), last, out_);
    carry_.erase(0, taken);
    // Only digits make a waiting match long; anything else is short.
    if (carry_.size() > kLongCarry && carry_.starts_with(u"&#")) shorten_numeric(carry_);
    text_ = out_;
    return true;
  }

 private:
  static constexpr std::size_t kLongCarry = 40;
  std::u16string carry_;  // units held over, then the new piece
  std::u16string out_;
};

}  // namespace

std::u16string decode_text(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  decode_run(text.data(), text.size(), true, out);
  return out;
}

std::unique_ptr<PieceConverter> make_text_decoder_converter() {
  return std::make_unique<TextDecoderStream>();
}

}  // namespace morvane

#include "text_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "named_references.h"
#include "unicode.h"
#include "utf8.h"

namespace morvane {
namespace {

constexpr std::uint32_t kTooLarge = 0x110000;  // digits saturate here

inline bool is_ascii_alphanumeric(std::uint32_t c) {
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
// Bytes of UTF-8 read as unsigned, so that every one from 0x80 on is no
// ASCII character.
template <class Char>
class Cursor {
 public:
  Cursor(const Char* s, std::size_t size, bool final) : s_(s), size_(size), final_(final) {}
  [[nodiscard]] bool has(std::size_t i) const { return i < size_; }
  [[nodiscard]] std::uint32_t operator[](std::size_t i) const {
    return static_cast<std::make_unsigned_t<Char>>(s_[i]);
  }
  [[nodiscard]] Match ran_out() const { return final_ ? kNone : kNeedMore; }
  [[nodiscard]] bool final() const { return final_; }
  [[nodiscard]] const Char* data() const { return s_; }
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  const Char* s_;
  std::size_t size_;
  bool final_;
};

// `count` hex digits from `at`, or -1; -2 when the text ends before them.
template <class Char>
std::int64_t fixed_hex(const Cursor<Char>& c, std::size_t at, int count) {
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

template <class Char>
Match backslash_match(const Cursor<Char>& c) {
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
  return {
      Match::kFound, 12,
      unicode::join_surrogates(static_cast<std::uint32_t>(unit), static_cast<std::uint32_t>(low))};
}

template <class Char>
Match numeric_match(const Cursor<Char>& c) {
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
template <class Char>
Match named_match(const Cursor<Char>& c) {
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
    const std::uint32_t unit = c[k + 1];
    if (unit >= 0x80) break;
    const char ch = static_cast<char>(unit);
    lo = std::lower_bound(lo, hi, ch,
                          [k](const NamedReference& r, char v) { return r.name[k] < v; });
    hi = std::upper_bound(lo, hi, ch,
                          [k](char v, const NamedReference& r) { return v < r.name[k]; });
  }
  return best;
}

template <class Char>
Match match_at(const Char* s, std::size_t size, bool final) {
  const Cursor c(s, size, final);
  if (c[0] == '\\') {
    // The common "\uXXXX", and a pair of them, decided at once.
    if (size >= 6 && c[1] == 'u') {
      const std::uint32_t unit = unicode::four_hex_digits(s + 2);
      if (unit <= 0xFFFF && !unicode::is_high_surrogate(unit)) return {Match::kFound, 6, unit};
      if (unit <= 0xFFFF && size >= 12 && c[6] == '\\' && c[7] == 'u') {
        const std::uint32_t low = unicode::four_hex_digits(s + 8);
        if (unicode::is_low_surrogate(low))
          return {Match::kFound, 12, unicode::join_surrogates(unit, low)};
      }
    }
    return backslash_match(c);
  }
  if (!c.has(1)) return c.ran_out();
  if (c[1] == '#') return numeric_match(c);
  if (is_ascii_alphanumeric(c[1])) return named_match(c);
  return kNone;
}

// Decoded text as UTF-16 into a buffer as long as the input: a match is
// never shorter than what it stands for.
struct Utf16Out {
  char16_t* end;

  void text(const char16_t* s, std::size_t n) { end = std::copy_n(s, n, end); }
  void code_point(char32_t c) { end = unicode::write_code_point(c, end); }
};

// Decoded text as UTF-8 into a buffer a fifth longer than the input ("&nLt;"
// is six bytes). An escape of a lone surrogate gives U+FFFD, counted, as the
// crossing writes the UTF-16 form's result.
struct Utf8Out {
  char* end;
  std::size_t replacements = 0;

  static constexpr std::size_t room_for(std::size_t bytes) { return bytes + bytes / 4 + 4; }
  void text(const char* s, std::size_t n) {
    std::memcpy(end, s, n);
    end += n;
  }
  void code_point(char32_t c) {
    if (unicode::is_surrogate(c)) {
      c = unicode::kReplacementCharacter;
      ++replacements;
    }
    end = write_utf8(c, end);
  }
};

// Decodes `s[0, size)` onto `out`; unless `final` it stops at a match that
// may reach past `size` and returns how many units it took.
template <class Char, class Out>
std::size_t decode_run(const Char* s, std::size_t size, bool final, Out& out) {
  std::size_t i = 0;
  while (i < size) {
    const Char* special =
        std::find_if(s + i, s + size, [](Char c) { return c == Char{'&'} || c == Char{'\\'}; });
    const auto at = static_cast<std::size_t>(special - s);
    out.text(s + i, at - i);
    i = at;
    if (i == size) break;
    const Match match = match_at(s + i, size - i, final);
    switch (match.kind) {
      case Match::kNeedMore:
        return i;
      case Match::kNone:
        out.text(s + i, 1);
        ++i;
        break;
      case Match::kFound:
        out.code_point(match.first);
        if (match.second != 0) out.code_point(match.second);
        i += match.length;
        break;
    }
  }
  return size;
}

// A numeric reference whose digits run on is carried as "&#" or "&#x" and
// the fewest digits of its value, saturated: the outcome is the same.
template <class Char>
void shorten_numeric(std::basic_string<Char>& tail) {
  const bool hex = tail.size() > 2 && (tail[2] == Char{'x'} || tail[2] == Char{'X'});
  const std::size_t start = hex ? 3 : 2;
  std::uint32_t value = 0;
  for (std::size_t k = start; k < tail.size(); ++k) {
    const auto unit = static_cast<std::make_unsigned_t<Char>>(tail[k]);
    const int digit = hex ? unicode::hex_digit_value(unit) : unicode::decimal_digit_value(unit);
    value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit),
                                    kTooLarge);
  }
  std::basic_string<Char> digits;
  do {
    const std::uint32_t digit = value % (hex ? 16 : 10);
    digits.insert(digits.begin(), static_cast<Char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
    value /= hex ? 16 : 10;
  } while (value != 0);
  tail.resize(start);
  tail += digits;
}

// The stream's input from the last piece on: what a match may still span is
// held for the next one.
template <class Char>
class Carry {
 public:
  // The held units and then the piece.
  const std::basic_string<Char>& take(std::basic_string_view<Char> piece) {
    units_.append(piece);
    return units_;
  }
  // Drops the `taken` units decoded; keeps the rest.
  void keep_after(std::size_t taken) {
    units_.erase(0, taken);
    // Only digits make a waiting match long; anything else is short.
    if (units_.size() > kLongCarry && units_[0] == Char{'&'} && units_[1] == Char{'#'})
      shorten_numeric(units_);
  }

 private:
  static constexpr std::size_t kLongCarry = 40;
  std::basic_string<Char> units_;
};

class TextDecoderStream final : public PieceConverter {
 public:
  bool convert(std::u16string_view piece, bool last) override {
    const std::u16string& input = carry_.take(piece);
    if (out_.size() < input.size()) out_.resize(input.size());
    Utf16Out out{out_.data()};
    carry_.keep_after(decode_run(input.data(), input.size(), last, out));
    text_ = {out_.data(), static_cast<std::size_t>(out.end - out_.data())};
    return true;
  }

 private:
  Carry<char16_t> carry_;
  std::u16string out_;
};

class TextDecoderBytes final : public ByteConverter {
 public:
  bool convert(std::string_view piece, bool last) override {
    const std::string& input = carry_.take(piece);
    if (out_.size() < Utf8Out::room_for(input.size())) out_.resize(Utf8Out::room_for(input.size()));
    Utf8Out out{out_.data()};
    carry_.keep_after(decode_run(input.data(), input.size(), last, out));
    replacements_ += out.replacements;
    output_ = {out_.data(), static_cast<std::size_t>(out.end - out_.data())};
    return true;
  }

 private:
  Carry<char> carry_;
  std::string out_;
};

}  // namespace

std::u16string decode_text(std::u16string_view text) {
  std::u16string out(text.size(), u'\0');
  Utf16Out sink{out.data()};
  decode_run(text.data(), text.size(), true, sink);
  out.resize(static_cast<std::size_t>(sink.end - out.data()));
  return out;
}

std::unique_ptr<PieceConverter> make_text_decoder_converter() {
  return std::make_unique<TextDecoderStream>();
}

std::unique_ptr<ByteConverter> make_text_decoder_byte_converter() {
  return std::make_unique<TextDecoderBytes>();
}

}  // namespace morvane

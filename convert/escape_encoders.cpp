#include "escape_encoders.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "escape_writers.h"

namespace morvane {
namespace {

// The four lower-case hex digits of every code unit (512 KiB, built once on
// first use): one 8-byte copy per unit instead of four look-ups.
struct HexDigitsTable {
  char16_t digits[65536][4];

  HexDigitsTable() {
    constexpr char16_t kHexDigits[] = u"0123456789abcdef";
    for (std::uint32_t unit = 0; unit < 65536; ++unit) {
      for (int i = 0; i < 4; ++i) digits[unit][i] = kHexDigits[(unit >> (12 - 4 * i)) & 0xF];
    }
  }
};

const HexDigitsTable& hex_digits_table() {
  static const HexDigitsTable table;
  return table;
}

// Encoders whose escape is a prefix, four hex digits and a suffix share this;
// the output is sized once. Literal arguments keep every copy a fixed size.
template <std::size_t kPrefix, std::size_t kSuffix>
std::u16string encode_hex4(std::u16string_view text, const char16_t (&prefix)[kPrefix],
                           const char16_t (&suffix)[kSuffix]) {
  constexpr std::size_t kPrefixUnits = kPrefix - 1;  // less the terminating zero
  constexpr std::size_t kSuffixUnits = kSuffix - 1;
  constexpr std::size_t kWidth = kPrefixUnits + 4 + kSuffixUnits;
  std::u16string out(text.size() * kWidth, u'\0');
  const HexDigitsTable& table = hex_digits_table();
  char16_t* p = out.data();
  for (char16_t unit : text) {
    std::memcpy(p, prefix, kPrefixUnits * sizeof(char16_t));
    std::memcpy(p + kPrefixUnits, table.digits[unit], sizeof table.digits[unit]);
    std::memcpy(p + kPrefixUnits + 4, suffix, kSuffixUnits * sizeof(char16_t));
    p += kWidth;
  }
  return out;
}

}  // namespace

std::u16string encode_u_escapes(std::u16string_view text) {
  return encode_hex4(text, u"\\u", u"");
}

std::u16string encode_hex_references(std::u16string_view text) {
  return encode_hex4(text, u"&#x", u";");
}

namespace {

// Every decimal reference, "&#0;" to "&#65535;", padded to eight units:
// one 16-byte copy per code unit instead of divisions. Built once, on first
// use (1 MiB, well under a millisecond).
struct DecimalReferenceTable {
  static constexpr std::size_t kUnits = 8;
  std::array<char16_t, kUnits> escape[65536];

  DecimalReferenceTable() {
    for (std::uint32_t unit = 0; unit < 65536; ++unit) {
      std::array<char16_t, kUnits>& e = escape[unit];
      e.fill(u'\0');
      e[0] = u'&';
      e[1] = u'#';
      const std::size_t width = decimal_width(static_cast<char16_t>(unit));
      std::uint32_t value = unit;
      for (std::size_t i = width; i-- > 0; value /= 10)
        e[2 + i] = static_cast<char16_t>(u'0' + value % 10);
      e[2 + width] = u';';
    }
  }
};

const DecimalReferenceTable& decimal_reference_table() {
  static const DecimalReferenceTable table;
  return table;
}

}  // namespace

std::u16string encode_decimal_references(std::u16string_view text) {
  std::size_t size = 0;
  for (char16_t unit : text) size += 3 + decimal_width(unit);
  const DecimalReferenceTable& table = decimal_reference_table();
  // Each escape is copied whole and the write moves on by its length; the
  // slack takes the overhang of the last one.
  constexpr std::size_t kSlack = DecimalReferenceTable::kUnits - 4;
  std::u16string out(size + kSlack, u'\0');
  char16_t* p = out.data();
  for (char16_t unit : text) {
    std::memcpy(p, table.escape[unit].data(), sizeof table.escape[unit]);
    p += 3 + decimal_width(unit);
  }
  out.resize(size);
  return out;
}

// Counts up in decimal inside one escape, copied whole for every unit: the
// table is built in every process that writes decimal references, and this
// takes well under a millisecond.
DecimalReferenceBytes::DecimalReferenceBytes() {
  std::array<char, kMaxEscapeBytes> escape_of_unit{'&', '#', '0', ';'};
  std::size_t width = 1;
  for (std::size_t unit = 0; unit < 65536; ++unit) {
    escape[unit] = escape_of_unit;
    std::size_t digit = 1 + width;  // the last one
    while (escape_of_unit[digit] == '9') escape_of_unit[digit--] = '0';
    if (digit == 1) {  // all nines: a "1" in front, the rest are zeros already
      escape_of_unit[2] = '1';
      escape_of_unit[2 + width] = '0';
      ++width;
      escape_of_unit[2 + width] = ';';
    } else {
      ++escape_of_unit[digit];
    }
  }
}

const DecimalReferenceBytes& decimal_reference_bytes() {
  static const DecimalReferenceBytes table;
  return table;
}

namespace {

template <class Writer>
char* write_each(std::u16string_view text, char* out) {
  const Writer write;
  for (char16_t unit : text) out = write(unit, out);
  return out;
}

template <char* (*kWrite)(std::u16string_view, char*)>
class EscapeWriter final : public PieceConverter {
 public:
  bool convert(std::u16string_view piece, bool /*last*/) override {
    if (capacity_ < piece.size() * kMaxEscapeBytes) {
      buffer_ = std::make_unique_for_overwrite<char[]>(piece.size() * kMaxEscapeBytes);
      capacity_ = piece.size() * kMaxEscapeBytes;
    }
    char* end = kWrite(piece, buffer_.get());
    ascii_ = {buffer_.get(), static_cast<std::size_t>(end - buffer_.get())};
    return true;
  }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace

char* write_u_escapes(std::u16string_view text, char* out) {
  return write_each<UEscapeWriter>(text, out);
}

char* write_hex_references(std::u16string_view text, char* out) {
  return write_each<HexReferenceWriter>(text, out);
}

char* write_decimal_references(std::u16string_view text, char* out) {
  return write_each<DecimalReferenceWriter>(text, out);
}

std::unique_ptr<PieceConverter> make_u_escape_converter() {
  return std::make_unique<EscapeWriter<write_u_escapes>>();
}

std::unique_ptr<PieceConverter> make_decimal_reference_converter() {
  return std::make_unique<EscapeWriter<write_decimal_references>>();
}

std::unique_ptr<PieceConverter> make_hex_reference_converter() {
  return std::make_unique<EscapeWriter<write_hex_references>>();
}

}  // namespace morvane

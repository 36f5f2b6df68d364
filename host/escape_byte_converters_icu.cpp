#include <unicode/utf.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "escape_byte_converters.h"
#include "escape_writers.h"
#include "text_codec.h"

namespace morvane {
namespace {

// U8_NEXT takes a signed length: longer runs go in windows of this size.
constexpr std::size_t kWindow = std::size_t{1} << 30;

// Escapes every unit of the UTF-8 in `bytes` (whole characters) into `out`;
// nothing when a sequence is malformed, and `bad` says where it starts.
template <class Writer>
char* escape_run(std::string_view bytes, char* out, std::size_t& bad) {
  const Writer write;
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      // ASCII comes in runs: eight at a time where it does.
      std::uint64_t word = 0;
      if (length - i >= 8 &&
          (std::memcpy(&word, s + i, sizeof word), (word & 0x8080808080808080u) == 0)) {
        for (int k = 0; k < 8; ++k) out = write(s[i + k], out);
        i += 8;
      } else {
        out = write(s[i++], out);
      }
      continue;
    }
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      bad = static_cast<std::size_t>(start);
      return nullptr;
    }
    if (U_IS_BMP(c)) {
      out = write(static_cast<char16_t>(c), out);
    } else {
      out = write(U16_LEAD(c), out);
      out = write(U16_TRAIL(c), out);
    }
  }
  return out;
}

template <class Writer>
class Utf8EscapeConverter final : public ByteConverter {
 public:
  [[nodiscard]] bool checks_utf8() const override { return true; }

  bool convert(std::string_view piece, bool last) override {
    reserve(held_size_ + piece.size());
    char* out = buffer_.get();

    // A character cut at the end of the last piece is finished first. Four
    // bytes that still do not end a character hold a malformed one.
    const auto held_whole = [this] {
      return held_size_ == held_.size() || whole_characters(held_.data(), held_size_) == held_size_;
    };
    while (held_size_ != 0 && !piece.empty() && !held_whole()) {
      held_[held_size_++] = piece.front();
      piece.remove_prefix(1);
      ++offset_;
    }
    if (held_size_ != 0) {
      if (!last && !held_whole()) {
        output_ = {};
        return true;
      }
      std::size_t bad = 0;
      out = escape_run<Writer>({held_.data(), held_size_}, out, bad);
      if (out == nullptr) return fail_malformed(offset_ - held_size_ + bad);
      held_size_ = 0;
    }

    const std::size_t whole = last ? piece.size() : whole_characters(piece.data(), piece.size());
    for (std::size_t start = 0; start < whole;) {
      std::size_t end = std::min(whole, start + kWindow);
      if (end < whole) end = start + whole_characters(piece.data() + start, end - start);
      std::size_t bad = 0;
      out = escape_run<Writer>(piece.substr(start, end - start), out, bad);
      if (out == nullptr) return fail_malformed(offset_ + start + bad);
      start = end;
    }
    held_size_ = piece.size() - whole;
    if (held_size_ != 0) std::memcpy(held_.data(), piece.data() + whole, held_size_);
    offset_ += piece.size();

    output_ = {buffer_.get(), static_cast<std::size_t>(out - buffer_.get())};
    return true;
  }

 private:
  // Every byte gives at most one escape; a decimal one may overrun its end.
  void reserve(std::size_t bytes) {
    const std::size_t needed = (bytes + 1) * kMaxEscapeBytes;
    if (capacity_ < needed) {
      buffer_ = std::make_unique_for_overwrite<char[]>(needed);
      capacity_ = needed;
    }
  }

  std::array<char, 4> held_{};
  std::size_t held_size_ = 0;
  std::size_t offset_ = 0;  // bytes taken so far, the held ones included
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace

std::unique_ptr<ByteConverter> make_u_escape_byte_converter() {
  return std::make_unique<Utf8EscapeConverter<UEscapeWriter>>();
}

std::unique_ptr<ByteConverter> make_decimal_reference_byte_converter() {
  return std::make_unique<Utf8EscapeConverter<DecimalReferenceWriter>>();
}

std::unique_ptr<ByteConverter> make_hex_reference_byte_converter() {
  return std::make_unique<Utf8EscapeConverter<HexReferenceWriter>>();
}

}  // namespace morvane

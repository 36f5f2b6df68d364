#include "uri_component.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "unicode.h"
#include "utf8.h"

namespace morvane {
namespace {

// The ASCII characters that stay as they are; the form encoding leaves fewer
// ("!'()~" are escaped) and writes a space as "+".
template <bool kForm>
constexpr bool stays(std::size_t byte) {
  const std::string_view marks = kForm ? "*-._ " : "-_.!~*'()";
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || marks.find(static_cast<char>(byte)) != marks.npos;
}

// The output of each UTF-8 byte, as bytes or UTF-16 units: the character
// itself or "%" and two upper-case hex digits, then their count.
template <bool kForm, class Char>
constexpr std::array<std::array<Char, 4>, 256> kByteEscapes = [] {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::array<std::array<Char, 4>, 256> escapes{};
  for (std::size_t byte = 0; byte < escapes.size(); ++byte) {
    if (byte < 0x80 && stays<kForm>(byte)) {
      escapes[byte] = {static_cast<Char>(kForm && byte == ' ' ? '+' : byte), 0, 0, 1};
    } else {
      escapes[byte] = {Char{'%'}, static_cast<Char>(kHex[byte >> 4]),
                       static_cast<Char>(kHex[byte & 0xF]), 3};
    }
  }
  return escapes;
}();

// Writes a byte's output as one four-unit copy: up to three units past its
// end are overwritten.
template <bool kForm, class Char>
inline Char* put_byte(Char* out, std::uint32_t byte) {
  const std::array<Char, 4>& escape = kByteEscapes<kForm, Char>[byte];
  std::memcpy(out, escape.data(), sizeof escape);
  return out + escape[3];
}

// The output of the character at `s[i]`; a pair is taken whole and `i`
// moved to its second half (the caller has checked that it is one).
template <bool kForm, class Char>
inline Char* put_character(Char* out, const char16_t* s, std::size_t& i) {
  char32_t c = s[i];
  if (c < 0x80) return put_byte<kForm>(out, c);
  if (unicode::is_surrogate(c)) c = unicode::join_surrogates(c, s[++i]);
  char bytes[4];
  const char* end = write_utf8(c, bytes);
  for (const char* b = bytes; b != end; ++b)
    out = put_byte<kForm>(out, static_cast<std::uint8_t>(*b));
  return out;
}

// Encodes `s[0, size)` into `out`, which has room for nine units per unit
// and three more; null at a lone surrogate, and `lone` says where.
template <bool kForm, class Char>
Char* encode_run(const char16_t* s, std::size_t size, Char* out, std::size_t& lone) {
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t c = s[i];
    if (unicode::is_surrogate(c) &&
        !(unicode::is_high_surrogate(c) && i + 1 < size && unicode::is_low_surrogate(s[i + 1]))) {
      lone = i;
      return nullptr;
    }
    out = put_character<kForm>(out, s, i);
  }
  return out;
}

// The length of the encoded text when it has no lone surrogate: each unit
// of a pair stands for two of the four escapes.
template <bool kForm>
std::size_t encoded_length(std::u16string_view text) {
  std::size_t length = 0;
  for (const char16_t c : text) {
    length += c < 0x80                   ? kByteEscapes<kForm, char>[c][3]
              : c < 0x800                ? 6
              : unicode::is_surrogate(c) ? 6
                                         : 9;
  }
  return length;
}

// The whole text at once, sized exactly.
template <bool kForm>
ConvertResult encode_percent(std::u16string_view text) {
  const std::size_t length = encoded_length<kForm>(text);
  std::u16string out(length + 3, u'\0');
  std::size_t lone = 0;
  if (encode_run<kForm>(text.data(), text.size(), out.data(), lone) == nullptr) {
    return ConvertResult::failure(ConvertError::kLoneSurrogate, lone);
  }
  out.resize(length);
  return ConvertResult::success(std::move(out));
}

inline unsigned hex_value(char16_t c) {
  return unicode::hex_digit_bits(c);
}
inline unsigned hex_value(char c) {
  return unicode::hex_digit_bits(static_cast<unsigned char>(c));
}

// The byte of the escape at `s[at]` == '%', or -1 when two hex digits do not
// follow.
template <typename Char>
inline int escaped_byte(const Char* s, std::size_t size, std::size_t at) {
  if (at + 2 >= size) return -1;
  const unsigned high = hex_value(s[at + 1]);
  const unsigned low = hex_value(s[at + 2]);
  if ((high | low) > 0xF) return -1;
  return static_cast<int>(high << 4 | low);
}

// Result units contributed by an escape whose first hex digit is `c`: a byte
// below 0x80 or a lead byte gives one, a continuation none, a four-byte lead
// two (a surrogate pair). Exact for valid input.
constexpr std::array<std::uint8_t, 16> kUnitsByHighNibble = {1, 1, 1, 1, 1, 1, 1, 1,
                                                             0, 0, 0, 0, 1, 1, 1, 2};

// The size of the decoded text if decoding succeeds. It walks escapes exactly
// as the decoder does up to the first fault and so never counts fewer units
// than the decoder writes before it stops there.
std::size_t decoded_size(const char16_t* s, std::size_t size) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < size;) {
    if (s[i] != u'%') {
      ++units;
      ++i;
      continue;
    }
    if (i + 1 < size) {
      const unsigned high = hex_value(s[i + 1]);
      if (high <= 0xF) units += kUnitsByHighNibble[high];
    }
    i += 3;
  }
  return units;
}

}  // namespace

ConvertResult encode_uri_component(std::u16string_view text) {
  return encode_percent<false>(text);
}

namespace {

// Input units a "%" sequence spans at most: four escapes of three.
constexpr std::size_t kLongestSequence = 12;

struct DecodeProgress {
  std::size_t written;   // units written to `out`
  std::size_t consumed;  // units of `s` decoded
  ConvertError error = ConvertError::kOk;
  std::size_t position = 0;  // of the failure in `s`
};

// UTF-16 units of UTF-8 bytes: one per byte that is not a continuation, two
// for a four-byte lead. Adds up over any cut, even inside a character.
std::size_t utf16_units(const char* s, std::size_t size) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>(s[i]);
    units +=
        static_cast<std::size_t>((byte & 0xC0) != 0x80) + static_cast<std::size_t>(byte >= 0xF0);
  }
  return units;
}

// Whether fewer than kLongestSequence units follow `s[i]`, `s` holding UTF-16
// units or UTF-8 bytes. Both forms carry the same tails, so a front end sees a
// failure after the same piece either way.
inline bool too_close_to_end(const char16_t*, std::size_t size, std::size_t i) {
  return i + kLongestSequence > size;
}
inline bool too_close_to_end(const char* s, std::size_t size, std::size_t i) {
  // A unit takes three bytes at most.
  return size - i < 3 * kLongestSequence && utf16_units(s + i, size - i) < kLongestSequence;
}

// Decodes `s[0, size)` into `out`, which may be `s` itself: the output never
// runs ahead of the input. Unless `final`, it stops before a "%" whose
// sequence could reach past `size`. Over UTF-8 bytes a decoded character is
// written as its bytes, which the checks below make the shortest form.
template <bool kForm, typename Char>
DecodeProgress decode_uri_run(const Char* s, std::size_t size, bool final, Char* out) {
  Char* p = out;
  std::size_t i = 0;
  while (i < size) {
    // Runs between escapes are mostly short: copied unit by unit up to a
    // few, longer ones found and moved in bulk. The output trails the input.
    const std::size_t short_end = std::min(size, i + 16);
    while (i < short_end && s[i] != Char{'%'}) {
      *p++ = kForm && s[i] == Char{'+'} ? Char{' '} : s[i];
      ++i;
    }
    if (i == short_end && i < size && s[i] != Char{'%'}) {
      const std::size_t at = static_cast<std::size_t>(std::find(s + i, s + size, Char{'%'}) - s);
      std::memmove(p, s + i, (at - i) * sizeof(Char));
      if constexpr (kForm) std::replace(p, p + (at - i), Char{'+'}, Char{' '});
      p += at - i;
      i = at;
    }
    if (i == size) break;
    if (!final && too_close_to_end(s, size, i)) break;
    if constexpr (sizeof(Char) == 1) {
      // The common valid forms at once: an escaped byte below 0x80, or three
      // escapes of a character U+0800..U+FFFF that is no surrogate. Anything
      // else, or too near the end, takes the full checks below.
      const auto* u = reinterpret_cast<const unsigned char*>(s + i);
      if (i + 9 <= size &&
          (unicode::kHexDigitValues[u[1]] | unicode::kHexDigitValues[u[2]]) <= 0xF) {
        const unsigned b0 = unicode::kHexDigitValues[u[1]] << 4 | unicode::kHexDigitValues[u[2]];
        if (b0 < 0x80) {
          *p++ = static_cast<Char>(b0);
          i += 3;
          continue;
        }
        if ((b0 & 0xF0) == 0xE0 && u[3] == '%' && u[6] == '%' &&
            (unicode::kHexDigitValues[u[4]] | unicode::kHexDigitValues[u[5]] |
             unicode::kHexDigitValues[u[7]] | unicode::kHexDigitValues[u[8]]) <= 0xF) {
          const unsigned b1 = unicode::kHexDigitValues[u[4]] << 4 | unicode::kHexDigitValues[u[5]];
          const unsigned b2 = unicode::kHexDigitValues[u[7]] << 4 | unicode::kHexDigitValues[u[8]];
          const unsigned code_point = (b0 & 0xF) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
          if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && code_point >= 0x800 &&
              !unicode::is_surrogate(code_point)) {
            p[0] = static_cast<Char>(b0);
            p[1] = static_cast<Char>(b1);
            p[2] = static_cast<Char>(b2);
            p += 3;
            i += 9;
            continue;
          }
        }
      }
    }
    const auto failure = [&](ConvertError error, std::size_t position) {
      return DecodeProgress{static_cast<std::size_t>(p - out), i, error, position};
    };
    const int lead = escaped_byte(s, size, i);
    if (lead < 0) return failure(ConvertError::kMalformedPercentEscape, i);
    if (lead < 0x80) {
      *p++ = static_cast<Char>(lead);
      i += 3;
      continue;
    }

    int continuations = 0;
    std::uint32_t code_point = 0;
    std::uint32_t smallest = 0;  // below this the form is overlong
    if (lead < 0xC0 || lead > 0xF4) {
      return failure(ConvertError::kInvalidUtf8LeadByte, i);
    } else if (lead < 0xE0) {
      continuations = 1;
      code_point = lead & 0x1F;
      smallest = 0x80;
    } else if (lead < 0xF0) {
      continuations = 2;
      code_point = lead & 0x0F;
      smallest = 0x800;
    } else {
      continuations = 3;
      code_point = lead & 0x07;
      smallest = unicode::kFirstSupplementary;
    }

    std::array<Char, 4> sequence{static_cast<Char>(lead)};  // the character's bytes
    std::size_t length = 1;
    std::size_t at_byte = i + 3;
    for (; continuations > 0; --continuations, at_byte += 3) {
      if (at_byte >= size || s[at_byte] != Char{'%'}) {
        return failure(ConvertError::kIncompleteUtf8Sequence, at_byte);
      }
      const int byte = escaped_byte(s, size, at_byte);
      if (byte < 0) return failure(ConvertError::kMalformedPercentEscape, at_byte);
      if ((byte & 0xC0) != 0x80) return failure(ConvertError::kInvalidUtf8Continuation, at_byte);
      code_point = code_point << 6 | (byte & 0x3F);
      sequence[length++] = static_cast<Char>(byte);
    }
    if (code_point < smallest) return failure(ConvertError::kOverlongUtf8Sequence, i);
    if (unicode::is_surrogate(code_point)) {
      return failure(ConvertError::kEncodedSurrogate, i);
    }
    if (code_point > unicode::kMaxCodePoint) return failure(ConvertError::kCodePointTooLarge, i);

    if constexpr (sizeof(Char) == 1) {
      p = std::copy_n(sequence.begin(), length, p);
    } else {
      p = unicode::write_code_point(code_point, p);
    }
    i = at_byte;
  }
  return {static_cast<std::size_t>(p - out), i};
}

// encodeURIComponent (or the form encoding) over pieces; a high surrogate
// that ends a piece waits for the next one.
template <bool kForm>
class UriComponentEncoderStream final : public PieceConverter {
 public:
  bool convert(std::u16string_view piece, bool last) override {
    text_buffer_.assign(carry_);
    text_buffer_.append(piece);
    const std::size_t base = consumed_ - carry_.size();  // offset of text_buffer_[0]
    carry_.clear();
    const char16_t* s = text_buffer_.data();
    std::size_t size = text_buffer_.size();
    if (!last && size > 0 && unicode::is_high_surrogate(s[size - 1])) {
      carry_.assign(1, s[size - 1]);
      --size;
    }
    consumed_ += piece.size();
    // Nine bytes per unit at most: three escapes for a BMP character.
    if (capacity_ < size * 9 + 3) {
      capacity_ = size * 9 + 3;
      buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    std::size_t lone = 0;
    const char* end = encode_run<kForm>(s, size, buffer_.get(), lone);
    if (end == nullptr) return fail(ConvertError::kLoneSurrogate, base + lone);
    ascii_ = {buffer_.get(), static_cast<std::size_t>(end - buffer_.get())};
    return true;
  }

 private:
  std::u16string text_buffer_;
  std::u16string carry_;
  std::size_t consumed_ = 0;  // units fed so far
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

// decodeURIComponent (or the form decoding) over pieces; an escape or UTF-8
// sequence that a cut splits waits for the next piece.
template <bool kForm>
class UriComponentDecoderStream final : public PieceConverter {
 public:
  bool convert(std::u16string_view piece, bool last) override {
    const std::size_t base = consumed_ - carry_;  // offset of buffer_[0]
    buffer_.erase(0, buffer_.size() - carry_);
    buffer_.append(piece);
    consumed_ += piece.size();
    char16_t* s = buffer_.data();
    const DecodeProgress progress = decode_uri_run<kForm>(s, buffer_.size(), last, s);
    if (progress.error != ConvertError::kOk) return fail(progress.error, base + progress.position);
    // The undecoded tail moves behind the output; it is the next call's head.
    carry_ = buffer_.size() - progress.consumed;
    std::memmove(s + progress.written, s + progress.consumed, carry_ * sizeof(char16_t));
    buffer_.resize(progress.written + carry_);
    text_ = {buffer_.data(), progress.written};
    return true;
  }

 private:
  std::u16string buffer_;  // its last carry_ units are the carried tail
  std::size_t carry_ = 0;
  std::size_t consumed_ = 0;  // units fed so far
};

// encodeURIComponent (or the form encoding) over UTF-8: the escapes are the
// input's own bytes, so each byte is encoded alone and a cut needs no carry.
// Valid UTF-8 holds no lone surrogate, so this never fails.
template <bool kForm>
class UriComponentByteEncoder final : public ByteConverter {
 public:
  bool convert(std::string_view piece, bool /*last*/) override {
    // Three bytes per byte at most, and one spare for the four-byte stores.
    if (capacity_ < piece.size() * 3 + 1) {
      capacity_ = piece.size() * 3 + 1;
      buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    char* p = buffer_.get();
    for (const char c : piece) p = put_byte<kForm>(p, static_cast<std::uint8_t>(c));
    output_ = {buffer_.get(), static_cast<std::size_t>(p - buffer_.get())};
    return true;
  }

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

// decodeURIComponent (or the form decoding) over UTF-8, with the UTF-16
// form's checks, carried tails and failure positions (counted in units).
template <bool kForm>
class UriComponentByteDecoder final : public ByteConverter {
 public:
  bool convert(std::string_view piece, bool last) override {
    output_buffer_.resize(carry_.size() + piece.size());  // never longer than its input
    char* out = output_buffer_.data();
    std::size_t written = 0;
    if (piece.size() <= kHead) {
      carry_.append(piece);
      piece = {};
    } else if (!carry_.empty()) {
      // The carried tail with the piece's head, so that the piece itself is
      // decoded where it lies, uncopied. A run that is not final stops within
      // 3 * kLongestSequence bytes of its end, past the tail.
      const std::size_t tail = carry_.size();
      carry_.append(piece.substr(0, kHead));
      const DecodeProgress head = decode_uri_run<kForm>(carry_.data(), carry_.size(), false, out);
      if (head.error != ConvertError::kOk) {
        return fail(head.error, units_ + utf16_units(carry_.data(), head.position));
      }
      units_ += utf16_units(carry_.data(), head.consumed);
      written = head.written;
      piece.remove_prefix(head.consumed - tail);
      carry_.clear();
    }
    if (!piece.empty()) {
      const DecodeProgress progress =
          decode_uri_run<kForm>(piece.data(), piece.size(), last, out + written);
      if (progress.error != ConvertError::kOk) {
        return fail(progress.error, units_ + utf16_units(piece.data(), progress.position));
      }
      units_ += utf16_units(piece.data(), progress.consumed);
      written += progress.written;
      carry_.assign(piece.substr(progress.consumed));
    } else {
      const DecodeProgress progress =
          decode_uri_run<kForm>(carry_.data(), carry_.size(), last, out + written);
      if (progress.error != ConvertError::kOk) {
        return fail(progress.error, units_ + utf16_units(carry_.data(), progress.position));
      }
      units_ += utf16_units(carry_.data(), progress.consumed);
      written += progress.written;
      carry_.erase(0, progress.consumed);
    }
    output_ = {out, written};
    return true;
  }

 private:
  // Bytes of a piece decoded together with the carried tail.
  static constexpr std::size_t kHead = 4 * kLongestSequence;
  static_assert(kHead > 3 * kLongestSequence);

  std::string carry_;  // bytes of a sequence that may reach into the next piece
  std::string output_buffer_;
  std::size_t units_ = 0;  // units of the input before carry_[0]
};

}  // namespace

namespace {

template <bool kForm>
ConvertResult decode_percent_escapes(std::u16string_view text) {
  const char16_t* s = text.data();
  const std::size_t size = text.size();
  if (!kForm && text.find(u'%') == std::u16string_view::npos) {
    return ConvertResult::success(std::u16string(text));
  }

  std::u16string out(decoded_size(s, size), u'\0');
  const DecodeProgress progress = decode_uri_run<kForm>(s, size, true, out.data());
  if (progress.error != ConvertError::kOk) {
    return ConvertResult::failure(progress.error, progress.position);
  }
  out.resize(progress.written);
  return ConvertResult::success(std::move(out));
}

}  // namespace

ConvertResult decode_uri_component(std::u16string_view text) {
  return decode_percent_escapes<false>(text);
}

ConvertResult decode_form_urlencoded(std::u16string_view text) {
  return decode_percent_escapes<true>(text);
}

ConvertResult encode_form_urlencoded(std::u16string_view text) {
  return encode_percent<true>(text);
}

std::unique_ptr<PieceConverter> make_uri_component_encoder_converter() {
  return std::make_unique<UriComponentEncoderStream<false>>();
}

std::unique_ptr<PieceConverter> make_uri_component_decoder_converter() {
  return std::make_unique<UriComponentDecoderStream<false>>();
}

std::unique_ptr<PieceConverter> make_form_encoder_converter() {
  return std::make_unique<UriComponentEncoderStream<true>>();
}

std::unique_ptr<PieceConverter> make_form_decoder_converter() {
  return std::make_unique<UriComponentDecoderStream<true>>();
}

std::unique_ptr<ByteConverter> make_uri_component_encoder_byte_converter() {
  return std::make_unique<UriComponentByteEncoder<false>>();
}

std::unique_ptr<ByteConverter> make_uri_component_decoder_byte_converter() {
  return std::make_unique<UriComponentByteDecoder<false>>();
}

std::unique_ptr<ByteConverter> make_form_encoder_byte_converter() {
  return std::make_unique<UriComponentByteEncoder<true>>();
}

std::unique_ptr<ByteConverter> make_form_decoder_byte_converter() {
  return std::make_unique<UriComponentByteDecoder<true>>();
}

}  // namespace morvane

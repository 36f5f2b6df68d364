// What both platforms' LegacyInput share: reading the raw bytes in pieces
// and handing on the UTF-8 that decode() leaves in pending_.
#include "input_encoding.h"

#include <algorithm>
#include <cstring>

#include "printable.h"
#include "text_codec.h"

namespace morvane {
namespace {

constexpr std::size_t kRawBytes = std::size_t{1} << 16;

}  // namespace

std::string LegacyInput::name() const {
  return name_;
}

ByteSource LegacyInput::utf8_over(ByteSource raw) {
  return [this, raw = std::move(raw)](std::span<char> buffer) { return fill(buffer, raw); };
}

void LegacyInput::append_utf8(std::u16string_view units) {
  const std::size_t at = pending_.size();
  pending_.resize(at + units.size() * 3);
  std::size_t replaced = 0;  // none: a converter gives whole characters
  pending_.resize(at + convert_utf16_to_utf8_with_replacement_into(
                           units, {pending_.data() + at, pending_.size() - at}, replaced));
}

Failure LegacyInput::unknown_encoding(const std::string& name) {
  return failure("unknown encoding '" + cli::printable(name) + "' (see --list-encodings)");
}

std::optional<std::size_t> LegacyInput::fill(std::span<char> buffer, const ByteSource& raw) {
  if (raw_.empty()) raw_.resize(kRawBytes);
  while (handed_ == pending_.size() && !ended_) {
    pending_.clear();
    handed_ = 0;
    const std::optional<std::size_t> got = raw({raw_.data(), raw_.size()});
    if (!got) return std::nullopt;
    ended_ = *got == 0;
    if (!decode(raw_.data(), *got, ended_)) return std::nullopt;
  }
  const std::size_t n = std::min(buffer.size(), pending_.size() - handed_);
  std::memcpy(buffer.data(), pending_.data() + handed_, n);
  handed_ += n;
  return n;
}

}  // namespace morvane

#include "printable.h"

#include <cstdint>

#include "utf8.h"

namespace morvane::cli {
namespace {

#ifdef _WIN32
constexpr bool kEscapeBackslash = false;
#else
constexpr bool kEscapeBackslash = true;
#endif

}  // namespace

std::string printable(std::string_view raw) {
  std::string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(raw.data());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t start = i;
    const char32_t c = next_utf8_character(raw, i);
    if (c != kNotUtf8 && c >= 0x20 && c != 0x7F && (c != '\\' || !kEscapeBackslash) &&
        !(c >= 0x80 && c <= 0x9F)) {
      out.append(raw.substr(start, i - start));
      continue;
    }
    for (std::size_t j = start; j < i; ++j) {
      constexpr char kHex[] = "0123456789abcdef";
      out += {'\\', 'x', kHex[s[j] >> 4], kHex[s[j] & 0xF]};
    }
  }
  return out;
}

}  // namespace morvane::cli

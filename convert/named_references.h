// The HTML standard's named character references: "amp;" -> "&". Names
// without ";" are the legacy ones that the standard accepts without it.
#pragma once

#include <span>
#include <string_view>

namespace morvane {

struct NamedReference {
  std::string_view name;  // without the "&"; ASCII
  char32_t first;
  char32_t second;  // 0 for a single code point
};

// Sorted by name in byte order.
std::span<const NamedReference> named_references();

}  // namespace morvane

// Names and paths as the user typed them, made safe to echo in messages.
#pragma once

#include <string>
#include <string_view>

namespace morvane::cli {

// `raw` safe for a terminal: control characters, bytes that are not UTF-8
// and (but on Windows, where every path is full of them) backslashes become
// \xHH, so that \xHH reads one way.
std::string printable(std::string_view raw);

}  // namespace morvane::cli

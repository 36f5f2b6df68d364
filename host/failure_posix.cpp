/*
 * Turns errno codes into Failure values that carry the C library's strerror text.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "failure.h"

namespace morvane {

Failure system_failure(int code) {
  const char* text = std::strerror(code);
  // A null text falls back to "error N", such as "error 5" for code 5.
  return {code, text != nullptr ? text : "error " + std::to_string(code)};
}

Failure last_system_failure() {
  return system_failure(errno);
}

}  // namespace morvane

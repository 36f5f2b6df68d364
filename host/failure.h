// A failure at the system's edge (files, streams, converters, windows), as a
// value: the system's code where there is one and a text for the user. Every
// edge of the command line and the host reports this one shape, so a caller
// prints `text` and never needs to know which platform or library failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

struct Failure {
  int code = 0;      // errno (POSIX) or GetLastError() (Windows); 0 when none applies
  std::string text;  // UTF-8, without a final full stop: "No such file or directory"
};

// What an operation with no other result returns: nothing on success.
using MaybeFailure = std::optional<Failure>;

// The system's text for `code` (std::strerror on POSIX, FormatMessageW on
// Windows), or "error N" where the system has none.
Failure system_failure(int code);
// The same for the last call that failed: errno, or GetLastError() on Windows.
Failure last_system_failure();
// A failure of our own making, with no system code.
inline Failure failure(std::string_view text) {
  return {0, std::string(text)};
}

// A broken promise between parts of this program, such as an output buffer
// smaller than the callee asks for or a transcoder refusing text that was
// checked before it: no input can cause it and no caller can mend it, so it
// is no Failure but ends the process, in every build, after writing
// "internal error: " and `what` to standard error.
[[noreturn]] void internal_error(std::string_view what);

}  // namespace morvane

// What morvane-convert needs from the system, kept out of main.cpp so that
// each platform's entry point, streams and file opening sit in one file:
// platform_posix.cpp or platform_win32.cpp. Failures carry the system's
// code and text (host/failure.h).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "failure.h"

namespace morvane::cli {

// Writes all of `bytes` to standard output.
MaybeFailure write_stdout(std::string_view bytes);
// Writes to standard error as far as it goes.
void write_stderr(std::string_view bytes);

// Whether `failure` says that standard output's reader has gone, as when
// `head` has read all it wants.
bool is_closed_pipe(const Failure& failure);
// Ends the program quietly after that, as cat and grep do: by SIGPIPE on
// POSIX (status 141 in a shell); returns the status to exit with where
// there is no such signal (1 on Windows).
int end_on_closed_pipe();

// A few megabytes for output held back, in huge pages where the system
// gives them: far fewer page faults than ordinary pages. Null when memory
// is short.
struct FreeBuffer {
  void operator()(char* buffer) const { std::free(buffer); }
};
using BigBuffer = std::unique_ptr<char[], FreeBuffer>;
BigBuffer allocate_big_buffer(std::size_t size);

// The input: a named file or standard input, read as bytes.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Opens `path` (UTF-8) for reading, "-" being standard input; a folder
  // is refused.
  MaybeFailure open(std::string_view path);
  // One read: what is there, 0 at the end; nothing when it failed, and
  // read_failure() says why.
  std::optional<std::size_t> read_some(std::span<char> buffer);
  [[nodiscard]] const Failure& read_failure() const { return failure_; }
  // Whether more input can be read without waiting.
  [[nodiscard]] bool waiting() const;

 private:
#ifdef _WIN32
  class Console;            // standard input typed into a console
  void* handle_ = nullptr;  // HANDLE
  struct DeleteConsole {
    void operator()(Console* console) const;
  };
  std::unique_ptr<Console, DeleteConsole> console_;
#else
  int fd_ = 0;
#endif
  bool owned_ = false;
  Failure failure_;
};

}  // namespace morvane::cli

// The program, given its arguments (without the program name) as UTF-8;
// the platform's entry point calls it. Defined in main.cpp.
int morvane_convert_main(std::span<char*> args);

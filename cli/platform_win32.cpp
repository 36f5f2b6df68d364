// morvane-convert's entry point, streams and file opening on Windows: a wide
// entry point whose arguments become UTF-8, wide file names, and the three
// standard streams read and written through their handles, so that bytes
// pass unchanged (no CR LF translation, no code page). A stream that is a
// console is read and written in UTF-16 instead (ReadConsoleW,
// WriteConsoleW), so that what is typed and shown is right whatever the
// console's code page. Failures carry GetLastError() and its FormatMessageW
// text.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "text_codec.h"
#include "unicode.h"
#include "win32_text.h"
#include "write_all.h"

namespace morvane::cli {
namespace {

using win32::narrow;
using win32::wide;

HANDLE handle_of(void* handle) {
  return static_cast<HANDLE>(handle);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Output to a console: UTF-8 crossed to UTF-16 and written with
// WriteConsoleW. A character cut between two writes waits in `carry` for
// its end, and a surrogate pair never straddles two calls.
class ConsoleOutput {
 public:
  explicit ConsoleOutput(HANDLE handle) : handle_(handle) {}
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  // Bytes that never became a character still show, as U+FFFD.
  ~ConsoleOutput() {
    if (!carry_.empty()) static_cast<void>(write_units(wide(carry_)));
  }

  MaybeFailure write(std::string_view bytes) {
    std::string joined;
    if (!carry_.empty()) {
      joined = carry_ + std::string(bytes);
      bytes = joined;
    }
    const std::size_t whole = whole_characters(bytes.data(), bytes.size());
    const std::wstring text = wide(bytes.substr(0, whole));
    carry_ = bytes.substr(whole);
    return write_units(text);
  }

 private:
  MaybeFailure write_units(std::wstring_view rest) {
    // Consoles have taken at most 64 KB a call.
    constexpr std::size_t kMostUnits = 8192;
    while (!rest.empty()) {
      std::size_t size = std::min(rest.size(), kMostUnits);
      if (size < rest.size() && unicode::is_high_surrogate(rest[size - 1])) --size;
      DWORD written = 0;
      if (WriteConsoleW(handle_, rest.data(), static_cast<DWORD>(size), &written, nullptr) == 0) {
        return last_system_failure();
      }
      if (written == 0) return system_failure(ERROR_WRITE_FAULT);
      rest.remove_prefix(std::min<std::size_t>(written, size));
    }
    return {};
  }

  HANDLE handle_;
  std::string carry_;
};

// Standard output or error: binary UTF-8 through WriteFile, or a console.
class StandardStream {
 public:
  explicit StandardStream(DWORD which) : handle_(GetStdHandle(which)) {
    if (is_console(handle_)) console_.emplace(handle_);
  }

  MaybeFailure write(std::string_view bytes) {
    return console_ ? console_->write(bytes) : write_all(handle_, bytes);
  }

 private:
  HANDLE handle_;
  std::optional<ConsoleOutput> console_;
};

StandardStream& standard_output() {
  static StandardStream stream(STD_OUTPUT_HANDLE);
  return stream;
}

StandardStream& standard_error() {
  static StandardStream stream(STD_ERROR_HANDLE);
  return stream;
}

}  // namespace

// Standard input typed into a console: read a line at a time with
// ReadConsoleW and crossed to UTF-8. Ctrl+Z at the start of a line ends the
// input, as it does for the system's own tools; anywhere else it is a
// character.
class Input::Console {
 public:
  explicit Console(HANDLE handle) : handle_(handle) {}

  std::optional<std::size_t> read_some(std::span<char> buffer, Failure& failure) {
    while (next_ == bytes_.size() && !ended_) {
      if (auto read_failure = read_line()) {
        failure = std::move(*read_failure);
        return std::nullopt;
      }
    }
    const std::size_t size = std::min(buffer.size(), bytes_.size() - next_);
    std::copy_n(bytes_.data() + next_, size, buffer.data());
    next_ += size;
    return size;
  }

  // Whether what was typed is there to read; more means waiting for a key.
  [[nodiscard]] bool waiting() const { return next_ < bytes_.size() || ended_; }

 private:
  MaybeFailure read_line() {
    constexpr wchar_t kCtrlZ = 0x1A;
    std::wstring units(4096, L'\0');
    std::size_t start = 0;
    if (high_ != 0) units[start++] = high_;
    high_ = 0;
    DWORD count = 0;
    if (ReadConsoleW(handle_, units.data() + start, static_cast<DWORD>(units.size() - start),
                     &count, nullptr) == 0) {
      return last_system_failure();
    }
    units.resize(start + count);
    bytes_.clear();
    next_ = 0;
    if (count == 0 || (line_start_ && start == 0 && units.front() == kCtrlZ)) {
      ended_ = true;  // the rest of that line goes with it
      units.resize(start);
    } else {
      line_start_ = units.back() == L'\n';
      // A pair cut by the end of the buffer waits for its second half.
      if (unicode::is_high_surrogate(units.back())) {
        high_ = units.back();
        units.pop_back();
      }
    }
    bytes_ = narrow(units);
    return {};
  }

  HANDLE handle_;
  std::string bytes_;  // the last line, as UTF-8
  std::size_t next_ = 0;
  wchar_t high_ = 0;
  bool line_start_ = true;
  bool ended_ = false;
};

BigBuffer allocate_big_buffer(std::size_t size) {
  return BigBuffer(static_cast<char*>(std::malloc(size)));
}

MaybeFailure write_stdout(std::string_view bytes) {
  return standard_output().write(bytes);
}

void write_stderr(std::string_view bytes) {
  static_cast<void>(standard_error().write(bytes));  // nowhere left to complain
}

bool is_closed_pipe(const Failure& failure) {
  return failure.code == ERROR_NO_DATA || failure.code == ERROR_BROKEN_PIPE;
}

int end_on_closed_pipe() {
  return 1;  // no SIGPIPE here: a failed write, without a word
}

void Input::DeleteConsole::operator()(Console* console) const {
  delete console;
}

Input::~Input() {
  if (owned_) CloseHandle(handle_of(handle_));
}

MaybeFailure Input::open(std::string_view path) {
  if (path == "-") {
    handle_ = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(handle_of(handle_))) console_.reset(new Console(handle_of(handle_)));
    return {};
  }
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return failure("Is a directory");
  }
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_system_failure();
  handle_ = file;
  owned_ = true;
  return {};
}

std::optional<std::size_t> Input::read_some(std::span<char> buffer) {
  if (console_) return console_->read_some(buffer, failure_);
  DWORD n = 0;
  const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), DWORD{1} << 30));
  if (ReadFile(handle_of(handle_), buffer.data(), size, &n, nullptr) == 0) {
    // A pipe whose writer has gone has simply ended.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    failure_ = last_system_failure();
    return std::nullopt;
  }
  return n;
}

bool Input::waiting() const {
  if (console_) return console_->waiting();
  const HANDLE handle = handle_of(handle_);
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return true;
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0) {
        // The writer has gone: the end is there to read, not a pause.
        return GetLastError() == ERROR_BROKEN_PIPE;
      }
      return available > 0;
    }
    default:
      return false;
  }
}

}  // namespace morvane::cli

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> utf8;
  for (int i = 1; i < argc; ++i) utf8.push_back(morvane::win32::narrow(argv[i]));
  std::vector<char*> args;
  for (std::string& arg : utf8) args.push_back(arg.data());
  return morvane_convert_main(args);
}

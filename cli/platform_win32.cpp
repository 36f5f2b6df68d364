// morvane-convert's entry point, streams and file opening on Windows: a wide
// entry point whose arguments become UTF-8, wide file names, and the three
// standard streams read and written through their handles, so that bytes
// pass unchanged (no CR LF translation, no code page). Failures carry
// GetLastError() and its FormatMessageW text.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform.h"
#include "win32_text.h"
#include "write_all.h"

namespace morvane::cli {
namespace {

using win32::wide;

HANDLE handle_of(void* handle) {
  return static_cast<HANDLE>(handle);
}

}  // namespace

BigBuffer allocate_big_buffer(std::size_t size) {
  return BigBuffer(static_cast<char*>(std::malloc(size)));
}

MaybeFailure write_stdout(std::string_view bytes) {
  return write_all(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

void write_stderr(std::string_view bytes) {
  static_cast<void>(write_all(GetStdHandle(STD_ERROR_HANDLE), bytes));  // nowhere left to complain
}

bool is_closed_pipe(const Failure& failure) {
  return failure.code == ERROR_NO_DATA || failure.code == ERROR_BROKEN_PIPE;
}

int end_on_closed_pipe() {
  return 1;  // no SIGPIPE here: a failed write, without a word
}

Input::~Input() {
  if (owned_) CloseHandle(handle_of(handle_));
}

MaybeFailure Input::open(std::string_view path) {
  if (path == "-") {
    handle_ = GetStdHandle(STD_INPUT_HANDLE);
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
  const HANDLE handle = handle_of(handle_);
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return true;
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0;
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

// morvane-convert's entry point, streams and file opening on Windows: a wide
// entry point whose arguments become UTF-8, wide file names, and the three
// standard streams in binary mode, so that bytes pass unchanged (no CR LF
// translation, no code page).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform.h"
#include "text_codec.h"
#include "win32_text.h"

namespace morvane::cli {
namespace {

using win32::wide;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const int n = ::_write(fd, bytes.data(),
                           static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX)));
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

BigBuffer allocate_big_buffer(std::size_t size) {
  return BigBuffer(static_cast<char*>(std::malloc(size)));
}

bool write_stdout(std::string_view bytes) {
  return write_all(1, bytes);
}

void write_stderr(std::string_view bytes) {
  write_all(2, bytes);
}

Input::~Input() {
  if (owned_) ::_close(fd_);
}

int Input::open(std::string_view path) {
  if (path == "-") {
    fd_ = 0;
    return 0;
  }
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  fd_ = ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd_ < 0) return errno;
  owned_ = true;
  return 0;
}

std::optional<std::size_t> Input::read_some(std::span<char> buffer) {
  const int n = ::_read(fd_, buffer.data(),
                        static_cast<unsigned>(std::min<std::size_t>(buffer.size(), INT_MAX)));
  if (n < 0) return std::nullopt;
  return static_cast<std::size_t>(n);
}

bool Input::waiting() const {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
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
  for (FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
  std::vector<std::string> utf8;
  for (int i = 1; i < argc; ++i) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(argv[i]));
    utf8.push_back(morvane::convert_utf16_to_utf8_with_replacement(units).text);
  }
  std::vector<char*> args;
  for (std::string& arg : utf8) args.push_back(arg.data());
  return morvane_convert_main(args);
}

// Writing the whole of a buffer, however many calls the system takes: one
// loop for standard output and for the file that replaces an input. POSIX
// takes a descriptor, Windows a HANDLE.
#pragma once

#include <string_view>

#include "failure.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

namespace morvane::cli {

inline MaybeFailure write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
    if (WriteFile(file, bytes.data(), size, &n, nullptr) == 0) return last_system_failure();
    if (n == 0) return system_failure(ERROR_WRITE_FAULT);
    bytes.remove_prefix(n);
  }
  return {};
}

}  // namespace morvane::cli
#else
#include <unistd.h>

#include <cerrno>

namespace morvane::cli {

inline MaybeFailure write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_system_failure();
    if (n == 0) return system_failure(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace morvane::cli
#endif

// Replacing a file on Windows: a new file beside the original, flushed,
// closed and moved over it with MoveFileExW. Until then the new file is
// marked for deletion on close, so that however the program ends (Ctrl+C,
// a closed console, a killed process) it leaves nothing behind. Failures
// carry the system's code and its FormatMessageW text.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "in_place.h"
#include "win32_text.h"
#include "write_all.h"

namespace morvane {
namespace {

using win32::wide;

HANDLE handle_of(std::intptr_t file) {
  return reinterpret_cast<HANDLE>(file);
}

// The file a path names, links followed, as the system spells it.
bool final_path(const std::wstring& path, std::wstring& resolved, DWORD& attributes) {
  // No access asked for: only the name and attributes are read, and folders
  // open too, so that they can be refused by name.
  const HANDLE file =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool ok = GetFileInformationByHandle(file, &info) != 0;
  if (ok) {
    attributes =
        GetFileType(file) == FILE_TYPE_DISK ? info.dwFileAttributes : FILE_ATTRIBUTE_DEVICE;
    resolved.resize(MAX_PATH);
    DWORD n = GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                        FILE_NAME_NORMALIZED);
    if (n >= resolved.size()) {
      resolved.resize(n);
      n = GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()),
                                    FILE_NAME_NORMALIZED);
    }
    ok = n != 0 && n < resolved.size();
    resolved.resize(ok ? n : 0);
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return ok;
}

// Whether the file goes when its last handle closes.
bool set_delete_on_close(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove)};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

}  // namespace

MaybeFailure ReplacementFile::open(const std::string& path) {
  std::wstring resolved;
  DWORD attributes = 0;
  if (!final_path(wide(path), resolved, attributes)) {
    return while_doing("cannot resolve the path", last_system_failure());
  }
  target_ = resolved;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return failure("not a regular file");
  }
  // Read-only stays with the original, which then refuses to be replaced,
  // as Windows means it to.
  const DWORD kept = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  const std::wstring stem =
      (target_.parent_path() / (L"." + target_.filename().wstring() + L".morvane-")).wstring();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  auto seed = static_cast<unsigned long long>(now.QuadPart) ^
              (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    wchar_t suffix[8];
    for (int i = 0; i < 6; ++i)
      suffix[i] = L"0123456789abcdefghijklmnopqrstuv"[(seed >> (5 * i + 20)) & 31];
    suffix[6] = L'\0';
    const std::wstring name = stem + suffix;
    file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                       kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      temporary_ = name;
    } else if (GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    return while_doing("cannot create a temporary file beside it", last_system_failure());
  }
  file_ = reinterpret_cast<std::intptr_t>(file);
  if (!set_delete_on_close(file, true)) return abandon("cannot create a temporary file beside it");
  return {};
}

MaybeFailure ReplacementFile::write(std::string_view bytes) {
  return cli::write_all(handle_of(file_), bytes);
}

MaybeFailure ReplacementFile::commit() {
  // Everything reaches the disk before the original is touched.
  if (FlushFileBuffers(handle_of(file_)) == 0) return abandon("cannot flush the result");
  if (!set_delete_on_close(handle_of(file_), false)) return abandon("cannot keep the result");
  const HANDLE file = handle_of(file_);
  file_ = -1;
  if (CloseHandle(file) == 0) return abandon("cannot flush the result");
  if (MoveFileExW(temporary_.c_str(), target_.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    return abandon("cannot replace the file");
  }
  temporary_.clear();
  return {};
}

void ReplacementFile::discard() {
  if (file_ != -1) CloseHandle(handle_of(file_));
  file_ = -1;
  if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
  temporary_.clear();
}

ReplacementFile::~ReplacementFile() {
  discard();
}

}  // namespace morvane

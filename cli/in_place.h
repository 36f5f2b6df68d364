// Replacing a file with its result: the result goes to a temporary file in
// the same directory, which is flushed to disk and renamed over the original
// only once it is complete. Until then the original stays as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "failure.h"

namespace morvane {

class ReplacementFile {
 public:
  // Creates the temporary file beside `path` (symbolic links followed),
  // with the original's permission bits (POSIX) or attributes (Windows).
  MaybeFailure open(const std::string& path);

  // Appends `bytes`.
  MaybeFailure write(std::string_view bytes);

  // Flushes the temporary file and renames it over the original.
  MaybeFailure commit();

  // Removes the temporary file unless it was committed.
  ~ReplacementFile();

  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

 private:
  void discard();
  // The last call's failure after `what`, the temporary file removed.
  Failure abandon(const char* what);
  // `cause` with what was being done in front: "cannot flush the result: ...".
  static Failure while_doing(const char* what, Failure cause);

  std::filesystem::path target_;     // the original, links resolved
  std::filesystem::path temporary_;  // empty once renamed or removed
  std::intptr_t file_ = -1;          // descriptor or HANDLE; -1 when closed
};

}  // namespace morvane

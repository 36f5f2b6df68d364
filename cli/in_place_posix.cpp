#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "in_place.h"

namespace morvane {
namespace {

std::string reason(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

bool ReplacementFile::open(const std::string& path, std::string& error) {
  // A link stays a link: its target is what gets replaced.
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    error = reason("cannot resolve the path", errno);
    return false;
  }
  const std::string target = resolved;
  target_ = target;
  struct stat info {};
  if (::stat(target_.c_str(), &info) != 0) {
    error = reason("cannot inspect the file", errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  const std::size_t slash = target.rfind('/');
  std::string name =
      target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".morvane-XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  file_ = fd;
  if (fd < 0) {
    error = reason("cannot create a temporary file beside it", errno);
    return false;
  }
  temporary_ = pattern.data();
  // Owner and group as well as the mode where we may; the mode in any case.
  if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Only root may give a file away; an ordinary user keeps their own.
  }
  if (::fchmod(fd, info.st_mode & 07777) != 0) {
    error = reason("cannot set the temporary file's permissions", errno);
    discard();
    return false;
  }
  return true;
}

bool ReplacementFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(file_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReplacementFile::commit(std::string& error) {
  // A full disk may only show at fsync or close: both are checked before
  // the original is touched.
  if (::fsync(static_cast<int>(file_)) != 0) {
    error = reason("cannot flush the result", errno);
    discard();
    return false;
  }
  const int fd = static_cast<int>(file_);
  file_ = -1;
  if (::close(fd) != 0) {
    error = reason("cannot flush the result", errno);
    discard();
    return false;
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = reason("cannot replace the file", errno);
    discard();
    return false;
  }
  temporary_.clear();
  // The rename itself reaches the disk with the directory.
  const int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void ReplacementFile::discard() {
  if (file_ >= 0) ::close(static_cast<int>(file_));
  file_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

ReplacementFile::~ReplacementFile() {
  discard();
}

}  // namespace morvane

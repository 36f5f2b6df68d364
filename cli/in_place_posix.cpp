// Replacing a file on POSIX: mkostemp beside the original, fsync, rename.
// A Ctrl+C, Ctrl+\, SIGTERM or SIGHUP on the way removes the temporary file
// before the program ends by that signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "in_place.h"
#include "write_all.h"

namespace morvane {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The temporary file of the moment, for the signal handler, which may only
// read plain memory: one file is replaced at a time. Changed only while
// the ending signals are held back.
char g_temporary[PATH_MAX];
volatile std::sig_atomic_t g_has_temporary = 0;

extern "C" void remove_temporary_and_end(int signal) {
  if (g_has_temporary != 0) ::unlink(g_temporary);
  // SA_RESETHAND has put the default action back: raised again, the signal
  // ends the program as it would have without us.
  ::raise(signal);
}

void catch_ending_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  // Past a file size limit (ulimit -f) a write then fails with EFBIG and is
  // reported, the temporary file removed, instead of SIGXFSZ ending the
  // program with the file left behind.
  ::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : kEndingSignals) {
    struct sigaction before {};
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_end;
    ::sigemptyset(&action.sa_mask);
    for (const int other : kEndingSignals) ::sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

// Holds the ending signals back for its lifetime, so that the handler never
// sees the temporary file half created, half named or half removed.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    ::sigemptyset(&held);
    for (const int signal : kEndingSignals) ::sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

MaybeFailure ReplacementFile::open(const std::string& path) {
  // A link stays a link: its target is what gets replaced.
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    return while_doing("cannot resolve the path", last_system_failure());
  }
  const std::string target = resolved;
  target_ = target;
  struct stat info {};
  if (::stat(target_.c_str(), &info) != 0) {
    return while_doing("cannot inspect the file", last_system_failure());
  }
  if (!S_ISREG(info.st_mode)) return failure("not a regular file");
  const std::size_t slash = target.rfind('/');
  std::string name =
      target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".morvane-XXXXXX";
  if (name.size() >= sizeof g_temporary) {
    return while_doing("cannot create a temporary file beside it", system_failure(ENAMETOOLONG));
  }
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  catch_ending_signals();
  const EndingSignalsHeld held;
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  file_ = fd;
  if (fd < 0) return while_doing("cannot create a temporary file beside it", last_system_failure());
  temporary_ = pattern.data();
  std::memcpy(g_temporary, pattern.data(), pattern.size());
  g_has_temporary = 1;
  // Owner and group as well as the mode where we may; the mode in any case.
  if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Only root may give a file away; an ordinary user keeps their own.
  }
  if (::fchmod(fd, info.st_mode & 07777) != 0) {
    return abandon("cannot set the temporary file's permissions");
  }
  return {};
}

MaybeFailure ReplacementFile::write(std::string_view bytes) {
  return cli::write_all(static_cast<int>(file_), bytes);
}

MaybeFailure ReplacementFile::commit() {
  // A full disk may only show at fsync or close: both are checked before
  // the original is touched.
  if (::fsync(static_cast<int>(file_)) != 0) return abandon("cannot flush the result");
  const int fd = static_cast<int>(file_);
  file_ = -1;
  if (::close(fd) != 0) return abandon("cannot flush the result");
  {
    const EndingSignalsHeld held;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      return abandon("cannot replace the file");
    }
    temporary_.clear();
    g_has_temporary = 0;
  }
  // The rename itself reaches the disk with the directory.
  const int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

void ReplacementFile::discard() {
  if (file_ >= 0) ::close(static_cast<int>(file_));
  file_ = -1;
  const EndingSignalsHeld held;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  g_has_temporary = 0;
}

ReplacementFile::~ReplacementFile() {
  discard();
}

}  // namespace morvane

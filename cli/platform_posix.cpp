// morvane-convert's entry point, streams and file opening on Linux.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform.h"
#include "write_all.h"

namespace morvane::cli {

BigBuffer allocate_big_buffer(std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  size = (size + kHugePage - 1) / kHugePage * kHugePage;
  BigBuffer buffer(static_cast<char*>(std::aligned_alloc(kHugePage, size)));
#ifdef MADV_HUGEPAGE
  if (buffer) static_cast<void>(madvise(buffer.get(), size, MADV_HUGEPAGE));  // a hint only
#endif
  return buffer;
}

MaybeFailure write_stdout(std::string_view bytes) {
  return write_all(STDOUT_FILENO, bytes);
}

void write_stderr(std::string_view bytes) {
  static_cast<void>(write_all(STDERR_FILENO, bytes));  // nowhere left to complain
}

bool is_closed_pipe(const Failure& failure) {
  return failure.code == EPIPE;
}

int end_on_closed_pipe() {
  // SIGPIPE was ignored so that every write could be checked; now it does
  // what it does to cat, whatever mask the program was started with.
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_only, nullptr);
  std::raise(SIGPIPE);
  return 128 + SIGPIPE;
}

Input::~Input() {
  if (owned_) ::close(fd_);
}

MaybeFailure Input::open(std::string_view path) {
  if (path != "-") {
    fd_ = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return last_system_failure();
    owned_ = true;
  } else {
    fd_ = STDIN_FILENO;
  }
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) return system_failure(EISDIR);
  return {};
}

// A pipe hands over what it has, and that goes on at once so that output
// keeps pace with the input.
std::optional<std::size_t> Input::read_some(std::span<char> buffer) {
  while (true) {
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) {
      failure_ = last_system_failure();
      return std::nullopt;
    }
  }
}

bool Input::waiting() const {
  pollfd request{fd_, POLLIN, 0};
  return ::poll(&request, 1, 0) > 0;
}

}  // namespace morvane::cli

int main(int argc, char** argv) {
  // A closed pipe shows as a failed write (EPIPE), so that the program
  // ends on it in its own time: see end_on_closed_pipe.
  std::signal(SIGPIPE, SIG_IGN);
  return morvane_convert_main(
      std::span(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
}

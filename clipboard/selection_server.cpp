#include "selection_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

// The pipe from the server: its pid first, then "+" once it owns the
// selection or "-" and the reason it could not.
void tell(int pipe, std::string_view message) {
  while (!message.empty()) {
    const ssize_t written = ::write(pipe, message.data(), message.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    message.remove_prefix(static_cast<std::size_t>(written));
  }
}

// What a detached process must not keep from its caller: the terminal, the
// caller's pipes and files, its working directory, its signal handling.
void detach_from_caller(int keep) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int stream = 0; stream <= 2; ++stream) ::dup2(null, stream);
    if (null > 2) ::close(null);
  }
  if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
  ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
  if (::chdir("/") != 0) {
    // Staying where the caller was only keeps a directory in use.
  }
  ::setsid();
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) ::signal(signal, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void run_server(int pipe, const std::function<void(const ReportOwnership&)>& serve) {
  tell(pipe, std::to_string(::getpid()) + "\n");
  bool reported = false;
  bool owned = false;
  serve([&](const MaybeFailure& failed) {
    if (reported) return;
    reported = true;
    owned = !failed;
    tell(pipe, failed ? "-" + failed->text : "+");
    ::close(pipe);
  });
  std::_Exit(owned ? 0 : 1);
}

}  // namespace

bool wait_until_readable(int descriptor, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{descriptor, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

SelectionOwnership start_selection_server(
    std::chrono::milliseconds ready, const std::function<void(const ReportOwnership&)>& serve) {
  const auto deadline = Clock::now() + ready;
  std::array<int, 2> pipe{};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) return {last_system_failure()};

  const pid_t middle = ::fork();
  if (middle < 0) {
    const Failure failed = last_system_failure();
    ::close(pipe[0]);
    ::close(pipe[1]);
    return {failed};
  }
  if (middle == 0) {
    ::close(pipe[0]);
    detach_from_caller(pipe[1]);
    const pid_t server = ::fork();
    if (server == 0) run_server(pipe[1], serve);
    if (server < 0) tell(pipe[1], "0\n-" + last_system_failure().text);
    std::_Exit(0);
  }
  ::close(pipe[1]);
  int middle_status = 0;
  while (::waitpid(middle, &middle_status, 0) < 0 && errno == EINTR) {
  }

  std::string message;
  std::array<char, 256> buffer{};
  bool timed_out = false;
  for (;;) {
    if (!wait_until_readable(pipe[0], deadline)) {
      timed_out = true;
      break;
    }
    const ssize_t got = ::read(pipe[0], buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    message.append(buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(pipe[0]);

  const std::size_t line_end = message.find('\n');
  const int pid = line_end == std::string::npos ? 0 : std::atoi(message.c_str());
  const std::string_view outcome = line_end == std::string::npos
                                       ? std::string_view{}
                                       : std::string_view(message).substr(line_end + 1);
  if (!outcome.empty() && outcome.front() == '+') return {std::nullopt, pid};
  if (timed_out && pid > 0) ::kill(pid, SIGKILL);
  if (!outcome.empty() && outcome.front() == '-') return {failure(outcome.substr(1)), 0};
  return {failure(timed_out ? "the display server did not answer in time"
                            : "the process that would own the selection ended"),
          0};
}

}  // namespace morvane

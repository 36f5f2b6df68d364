// Starts the process that serves a selection, detached as xclip and wl-copy
// detach: forked twice (nobody's child, so no zombie in a caller that lives
// on), in a session of its own, with standard streams on /dev/null, no
// other descriptor of the caller's and / as its directory. The caller waits
// until the server says it owns the selection, or why it cannot.
#pragma once

#include <chrono>
#include <functional>

#include "selection.h"

namespace morvane {

// Waits until `descriptor` may be read (or has hung up) or `deadline`
// passes; false on timeout or a failed poll.
bool wait_until_readable(int descriptor, std::chrono::steady_clock::time_point deadline);

// Called once by the server: nothing once it owns the selection, else why not.
using ReportOwnership = std::function<void(const MaybeFailure&)>;

// Runs `serve` in the detached process; its return ends that process.
// Returns once `serve` reported, it ended, or `ready` passed (the server is
// then killed). Call from a single-threaded process.
SelectionOwnership start_selection_server(std::chrono::milliseconds ready,
                                          const std::function<void(const ReportOwnership&)>& serve);

}  // namespace morvane

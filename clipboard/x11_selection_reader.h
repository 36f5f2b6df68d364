// Reads an X11 selection (CLIPBOARD or PRIMARY) as text over a connection of
// its own, for the window and the command line alike.
// Qt's X11 clipboard drops a leading U+FEFF, waits long and keeps no bound on
// what an owner sends; this reader decodes by the reply's type, gives up when
// the owner goes quiet for a second, and stops at a size limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "clipboard_read.h"
#include "selection.h"

namespace morvane {

struct SelectionLimits {
  // Longest silence from the owner before the read fails.
  std::chrono::milliseconds idle{1000};
  // Most bytes taken from the owner before the read fails.
  std::size_t max_bytes = std::size_t{256} << 20;
};

// Blocks until `descriptor` may be read or `deadline` passes, doing whatever
// else the caller must meanwhile; false abandons the read.
using WaitForInput =
    std::function<bool(int descriptor, std::chrono::steady_clock::time_point deadline)>;

// The owner's text; no text when there is no owner or it lists no text form;
// a failure when there is no display, no answer in time, a broken transfer,
// too much text, a form that cannot be decoded, or the read given up by
// `wait`. Must not be called while this process owns the selection: the owner
// would be the caller's own waiting thread.
ClipboardRead read_x11_selection(Selection selection, const WaitForInput& wait,
                                 const SelectionLimits& limits = {});

}  // namespace morvane

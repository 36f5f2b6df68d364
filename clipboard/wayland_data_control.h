// The clipboard of a native Wayland session, through the data-control
// protocol that lets a client without a window read and set a seat's
// selections: ext-data-control-v1 where the compositor offers it, else
// zwlr_data_control_manager_v1 (wlroots compositors, KDE Plasma). Setting
// the selection works as wl-copy does: a detached process serves the text
// until another client sets the selection.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "selection.h"

namespace morvane {

enum class DataControl {
  kExt,  // ext_data_control_manager_v1
  kWlr,  // zwlr_data_control_manager_v1
};

// The protocol the compositor named by WAYLAND_DISPLAY offers for
// `selection`, or why none can be used (no compositor, no seat, neither
// protocol, no primary selection).
std::variant<DataControl, Failure> find_wayland_data_control(Selection selection);

struct WaylandLimits {
  // Longest silence from the owner, or wait for the server to own the selection.
  std::chrono::milliseconds idle{1000};
  std::chrono::milliseconds ready{5000};
  // Most bytes taken from the owner before the read fails.
  std::size_t max_bytes = std::size_t{256} << 20;
};

// The selection's text, by the first text type the owner offers.
ClipboardText read_wayland_selection(Selection selection, const WaylandLimits& limits = {});

// Sets `selection` to `utf8` from a detached process. Call from a
// single-threaded process: it forks.
SelectionOwnership own_wayland_selection(Selection selection, std::string_view utf8,
                                         const WaylandLimits& limits = {});

}  // namespace morvane

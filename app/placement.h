// Where the window goes and how big its client area is: pure arithmetic,
// kept apart from any toolkit so it can be tested on any screen size.
#pragma once

#include <algorithm>
#include <span>

#include "window_description.h"

namespace morvane {

struct Point {
  int x;
  int y;
  friend constexpr bool operator==(Point, Point) = default;
};

struct Size {
  int width;
  int height;
  friend constexpr bool operator==(Size, Size) = default;
};

struct FrameMargins {
  int left;
  int top;
  int right;
  int bottom;
};

// Centred on the full screen. Integer division truncates toward zero and
// nothing is clamped, so a screen smaller than the window leaves it partly
// off the screen: (-80, -10) for 800 x 500 on 640 x 480.
constexpr Point centred_place(Size screen, Size window) {
  return {(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

// Centred on a work area (a monitor less its task bars) as centred_place
// centres on a screen, except that a window taller than the work area keeps
// its top, and with it the title bar, at the work area's top. A wider one
// stays centred, partly off both sides.
constexpr Point centred_on_work_area(Place work_area, Size window) {
  const Point centred = centred_place({work_area.width, work_area.height}, window);
  return {work_area.left + centred.x, work_area.top + std::max(centred.y, 0)};
}

// The client size that makes the whole window, frame included, `whole`.
constexpr Size client_size_within(Size whole, FrameMargins frame) {
  return {whole.width - frame.left - frame.right, whole.height - frame.top - frame.bottom};
}

// A control whose text needs more height than described takes the free space
// next to it rather than being cut: first downward, as far as the nearest
// control below that shares some of its columns (`others` may hold the
// control itself) or the client area's `bottom`, then upward as far as the
// nearest such control above or the top. It never grows more than it needs.
constexpr Place grown_to_fit(Place place, int needed_height, std::span<const Place> others,
                             int bottom) {
  if (needed_height <= place.height) return place;
  int below = bottom;
  int above = 0;
  for (const Place& other : others) {
    const bool shares_columns =
        other.left < place.left + place.width && place.left < other.left + other.width;
    if (!shares_columns) continue;
    if (other.top >= place.top + place.height) below = std::min(below, other.top);
    if (other.top + other.height <= place.top) above = std::max(above, other.top + other.height);
  }
  const int down =
      std::clamp(needed_height - place.height, 0, std::max(0, below - place.top - place.height));
  place.height += down;
  const int up = std::clamp(needed_height - place.height, 0, std::max(0, place.top - above));
  place.top -= up;
  place.height += up;
  return place;
}

}  // namespace morvane

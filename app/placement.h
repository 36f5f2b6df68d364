// Where the window goes and how big its client area is: pure arithmetic,
// kept apart from any toolkit so it can be tested on any screen size.
#pragma once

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

// The client size that makes the whole window, frame included, `whole`.
constexpr Size client_size_within(Size whole, FrameMargins frame) {
  return {whole.width - frame.left - frame.right, whole.height - frame.top - frame.bottom};
}

}  // namespace morvane

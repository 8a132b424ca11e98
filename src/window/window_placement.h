#pragma once
// Where the window opens and how small it may get, from its designed sizes and the
// work area of the monitor it opens on. Pure arithmetic in logical pixels, so it
// holds at every display scale.

namespace velmoran::window {

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

struct WindowPlacement {
  Area frame;  // the window's position and inner size
  int min_width = 0, min_height = 0;
};

// Kept free on each side of the work area when the designed size does not fit it.
inline constexpr int kWorkAreaMargin = 24;

// The designed size when it fits the work area less the margin, else that space
// (but not below the minimum size while the work area holds that), centred on the
// work area. On a work area too small for the minimum size, the minimum shrinks to
// the space inside the margin. An empty or missing work area leaves the designed
// sizes as they are.
WindowPlacement place_window(int width, int height, int min_width, int min_height, const Area& work_area);

}  // namespace velmoran::window

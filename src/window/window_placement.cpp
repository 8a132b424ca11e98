#include "window/window_placement.h"

#include <algorithm>

namespace velmoran::window {

WindowPlacement place_window(int width, int height, int min_width, int min_height, const Area& work_area) {
  if (work_area.width <= 0 || work_area.height <= 0) {
    return {{0, 0, width, height}, min_width, min_height};
  }
  // The space inside the margin; a work area narrower than two margins is used whole.
  const int room_width = work_area.width > 2 * kWorkAreaMargin ? work_area.width - 2 * kWorkAreaMargin : work_area.width;
  const int room_height =
      work_area.height > 2 * kWorkAreaMargin ? work_area.height - 2 * kWorkAreaMargin : work_area.height;
  // The minimum size holds while the work area can hold it; on a smaller one it
  // shrinks to the space inside the margin.
  WindowPlacement placement;
  placement.min_width = work_area.width >= min_width ? min_width : room_width;
  placement.min_height = work_area.height >= min_height ? min_height : room_height;
  // The margin gives way before the minimum size does.
  placement.frame.width = std::max(std::min(width, room_width), placement.min_width);
  placement.frame.height = std::max(std::min(height, room_height), placement.min_height);
  placement.frame.x = work_area.x + (work_area.width - placement.frame.width) / 2;
  placement.frame.y = work_area.y + (work_area.height - placement.frame.height) / 2;
  return placement;
}

}  // namespace velmoran::window

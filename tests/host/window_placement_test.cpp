// Where the window opens and how small it may get, for the screens people have.
#include "window/window_placement.h"

#include <gtest/gtest.h>

namespace velmoran::window {
namespace {

struct PlacementCase {
  const char* screen;
  Area work_area;
  Area frame;
  int min_width, min_height;
};

TEST(WindowPlacement, DesignedSizeWhenItFitsElseTheWorkAreaLessAMarginCentred) {
  const PlacementCase cases[] = {
      // The designed size fits: centred, minimum as designed.
      {"1920x1200", {0, 0, 1920, 1200}, {240, 88, 1440, 1024}, 1024, 720},
      {"just fits", {0, 0, 1488, 1072}, {24, 24, 1440, 1024}, 1024, 720},
      // A laptop under a 32 px panel: shrunk to the work area less the margin, but
      // the margin gives way to the minimum height.
      {"1366x768 with a panel", {0, 32, 1366, 736}, {24, 40, 1318, 720}, 1024, 720},
      {"1280x800", {0, 0, 1280, 800}, {24, 24, 1232, 752}, 1024, 720},
      // A second monitor right of the first: centred on that one.
      {"second monitor", {1920, 0, 1280, 1024}, {1944, 24, 1232, 976}, 1024, 720},
      // Scale 2 on 1920x1200: 960x600 logical pixels, too small for the minimum,
      // which shrinks with it.
      {"1920x1200 at scale 2", {0, 0, 960, 600}, {24, 24, 912, 552}, 912, 552},
      {"1024x720 exactly", {0, 0, 1024, 720}, {0, 0, 1024, 720}, 1024, 720},
      // Narrower than two margins: the work area whole.
      {"tiny", {10, 10, 40, 30}, {10, 10, 40, 30}, 40, 30},
      // No work area known: the designed sizes.
      {"unknown", {0, 0, 0, 0}, {0, 0, 1440, 1024}, 1024, 720},
  };
  for (const PlacementCase& c : cases) {
    const WindowPlacement placed = place_window(1440, 1024, 1024, 720, c.work_area);
    EXPECT_EQ(placed.frame.x, c.frame.x) << c.screen;
    EXPECT_EQ(placed.frame.y, c.frame.y) << c.screen;
    EXPECT_EQ(placed.frame.width, c.frame.width) << c.screen;
    EXPECT_EQ(placed.frame.height, c.frame.height) << c.screen;
    EXPECT_EQ(placed.min_width, c.min_width) << c.screen;
    EXPECT_EQ(placed.min_height, c.min_height) << c.screen;
  }
}

}  // namespace
}  // namespace velmoran::window

#pragma once
#include <gtk/gtk.h>

#include <vector>

namespace velmoran::shell {

// A frameless window has no resize borders of its own: these bands along its four
// edges and corners start the system's resize. They hide while the window is
// maximized, and presses in them never reach the page.
std::vector<GtkWidget*> make_resize_bands(GtkWindow* window);

inline constexpr int kResizeBandThickness = 6;

}  // namespace velmoran::shell

#pragma once
#include <gtk/gtk.h>

#include <span>

#include "config/config.h"

namespace velmoran::shell {

// Dark theme, and the background colour on every window from the first frame, so
// nothing light shows before the page paints.
void apply_dark_style(const config::Rgba& background);

// The toolkit draws the window's frame: the system's shadow and resize border
// outside the window, and a title bar widget that stays empty and hidden, so the
// page's own bar is the only one. The visible window keeps its designed size.
void use_client_side_frame(GtkWindow* window);

void set_window_icon(GtkWindow* window, std::span<const unsigned char> png);

}  // namespace velmoran::shell

#pragma once
#include <gtk/gtk.h>

#include <span>

#include "config/config.h"

namespace velmoran::shell {

// Dark theme, and the background colour on every window from the first frame, so
// nothing light shows before the page paints.
void apply_dark_style(const config::Rgba& background);

void set_window_icon(GtkWindow* window, std::span<const unsigned char> png);

}  // namespace velmoran::shell

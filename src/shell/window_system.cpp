/*
 * Chooses the traits by the display's GDK backend at run time; a display that is not Wayland gets
 * the struct's defaults.
 */
#include "shell/window_system.h"

#include <gdk/gdkwayland.h>

namespace velmoran::shell {

WindowSystemTraits window_system_traits(GdkDisplay* display) {
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    return {.places_windows = true,
            .reports_minimized = false,
            .move_starts_at_pointer = true,
            .client_side_frame = true};
  }
  return {};
}

}  // namespace velmoran::shell

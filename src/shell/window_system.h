#pragma once
// What the window system lets the window learn and do for itself. An X11 window
// manager lets a window place itself and reports every state change; a Wayland
// compositor places new windows itself, tells a window nothing of the pointer
// before it is over it, and never says that a window was minimized.
#include <gtk/gtk.h>

namespace velmoran::shell {

struct WindowSystemTraits {
  bool places_windows = false;    // the compositor chooses where a new window opens
  bool reports_minimized = true;  // the window hears when it is minimized and restored
  // A move starts where the pointer is when the window system hears of it, rather
  // than at the press the window names.
  bool move_starts_at_pointer = false;
  // The window draws its own shadow and resize border, and says so, so that no
  // compositor adds a title bar of its own above the page's.
  bool client_side_frame = false;
};

WindowSystemTraits window_system_traits(GdkDisplay* display);

}  // namespace velmoran::shell

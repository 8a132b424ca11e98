#pragma once
// Where a press on the frameless window lands. The window keeps the system's
// frame on its sides and bottom, so the system resizes there itself; along the
// top edge, where the title bar used to be, the host keeps a band of its own.
// Pure arithmetic in the window's own pixels.

namespace velmoran::window {

// The DPI to scale by: a DPI of 0 (the system reported none) counts as 96.
unsigned effective_dpi(unsigned reported_dpi);

// Whether a point `y` pixels below the window's top edge resizes the window from
// that edge: only in the band, only while the window is resizable and not
// maximized (a maximized window has no edge to pull).
bool resizes_from_top(int y, int band_height, bool maximized, bool resizable);

// Logical pixels at a DPI, rounded to the nearest physical pixel, and back.
int to_physical(int logical, unsigned dpi);
int to_logical(int physical, unsigned dpi);

}  // namespace velmoran::window

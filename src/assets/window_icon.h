#pragma once
#include <span>

namespace velmoran::assets {
// The window icon (icons/128x128.png), built into the executable.
std::span<const unsigned char> window_icon_png();
}  // namespace velmoran::assets

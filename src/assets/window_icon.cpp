/*
 * Exposes the icon bytes linked into the executable as a span, without copying them.
 */
#include "assets/window_icon.h"

#include <cstddef>

extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPng_size;

namespace velmoran::assets {

std::span<const unsigned char> window_icon_png() { return {kWindowIconPng, kWindowIconPng_size}; }

}  // namespace velmoran::assets

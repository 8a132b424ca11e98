/*
 * Converts lengths between logical and physical pixels through one rounding helper, and tests a
 * press against the top resize band; nothing is kept between calls.
 */
#include "window/frame_hit.h"

namespace velmoran::window {
namespace {

constexpr unsigned kBaseDpi = 96;

// a * b / c rounded to the nearest integer, halves away from zero.
int scale(int value, unsigned numerator, unsigned denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Division truncates toward zero, so the half takes the product's sign: 3 at 144 DPI gives (432
  // + 48) / 96 = 5, and -3 gives -5.
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

unsigned effective_dpi(unsigned reported_dpi) { return reported_dpi == 0 ? kBaseDpi : reported_dpi; }

bool resizes_from_top(int y, int band_height, bool maximized, bool resizable) {
  return resizable && !maximized && y >= 0 && y < band_height;
}

int to_physical(int logical, unsigned dpi) { return scale(logical, effective_dpi(dpi), kBaseDpi); }

int to_logical(int physical, unsigned dpi) { return scale(physical, kBaseDpi, effective_dpi(dpi)); }

}  // namespace velmoran::window

#include "platform/random_source.h"

namespace velmoran::platform {

std::uint32_t random_u32() {
  std::uint8_t bytes[4];
  fill_random(bytes);
  // The first byte is the lowest: 1, 2, 0, 0 gives 513.
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

}  // namespace velmoran::platform

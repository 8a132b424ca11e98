#pragma once
// Numbers from the system's cryptographic random source.
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmoran::platform {

void fill_random(std::span<std::uint8_t> bytes);
std::uint32_t random_u32();

}  // namespace velmoran::platform

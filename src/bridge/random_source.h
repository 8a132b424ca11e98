#pragma once
// Numbers from the system's cryptographic random source.
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmoran::bridge {

void fill_random(std::span<std::uint8_t> bytes);
std::uint32_t random_u32();

}  // namespace velmoran::bridge

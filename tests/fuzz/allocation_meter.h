#pragma once
// Counts the bytes a fuzz target's code holds through operator new, and the most
// it held at once since the last reset, so a target can bound memory per input
// byte. Include it in exactly one source file of a target: it replaces the global
// operator new and delete.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocation_meter {

inline std::size_t held = 0;
inline std::size_t peak = 0;

// Starts a measurement; returns the bytes already held, to subtract from `peak`.
inline std::size_t reset() {
  peak = held;
  return held;
}

// Each block carries its size in front, kept at the strictest fundamental alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

inline void* take(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  held += size;
  if (held > peak) peak = held;
  return static_cast<char*>(block) + kHeader;
}

inline void give(void* pointer) noexcept {
  if (!pointer) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  held -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace allocation_meter

void* operator new(std::size_t size) { return allocation_meter::take(size); }
void* operator new[](std::size_t size) { return allocation_meter::take(size); }
void operator delete(void* pointer) noexcept { allocation_meter::give(pointer); }
void operator delete[](void* pointer) noexcept { allocation_meter::give(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { allocation_meter::give(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { allocation_meter::give(pointer); }

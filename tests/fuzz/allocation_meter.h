#pragma once
// Counts the bytes a fuzz target's code holds on the heap, and the most it held at
// once since the last reset, so a target can bound memory per input byte. Include
// it in exactly one source file of a target. Under AddressSanitizer (the fuzzing
// build) it listens to the allocator's hooks; otherwise (the corpus replay) it
// replaces the global operator new and delete.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORAN_METER_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace allocation_meter {

// Signed: blocks taken before the meter listened may be given back while it does.
inline std::int64_t held = 0;
inline std::int64_t peak = 0;

inline void took(std::size_t size) {
  held += static_cast<std::int64_t>(size);
  if (held > peak) peak = held;
}
inline void gave(std::size_t size) { held -= static_cast<std::int64_t>(size); }

// Starts a measurement; returns the bytes held now, to subtract from `peak`.
inline std::int64_t reset() {
  peak = held;
  return held;
}

}  // namespace allocation_meter

#ifdef VELMORAN_METER_HOOKS

namespace allocation_meter {
inline const bool listening = [] {
  __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, std::size_t size) { took(size); },
      [](const volatile void* block) { gave(__sanitizer_get_allocated_size(const_cast<const void*>(block))); });
  return true;
}();
}  // namespace allocation_meter

#else

namespace allocation_meter {

// Each block carries its size in front, kept at the strictest fundamental alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

inline void* take(std::size_t size) {
  void* block = std::malloc(size + kHeader);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  took(size);
  return static_cast<char*>(block) + kHeader;
}

inline void give(void* pointer) noexcept {
  if (!pointer) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  gave(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace allocation_meter

void* operator new(std::size_t size) { return allocation_meter::take(size); }
void* operator new[](std::size_t size) { return allocation_meter::take(size); }
void operator delete(void* pointer) noexcept { allocation_meter::give(pointer); }
void operator delete[](void* pointer) noexcept { allocation_meter::give(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { allocation_meter::give(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { allocation_meter::give(pointer); }

#endif

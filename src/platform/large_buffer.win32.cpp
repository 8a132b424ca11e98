#include "platform/large_buffer.h"

#include <windows.h>

#include <cstring>

namespace velmoran::platform {
namespace {

constexpr std::size_t kStep = 2 * 1024 * 1024;

std::size_t round_up(std::size_t n) { return (n + kStep - 1) / kStep * kStep; }

}  // namespace

void LargeBuffer::release_mapping(char* data, std::size_t) { ::VirtualFree(data, 0, MEM_RELEASE); }

bool LargeBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  // The system has no way to grow a mapping in place: a larger one takes the bytes
  // over. Capacities double, so the copies stay linear in the download's size.
  const std::size_t wanted = round_up(capacity);
  auto* grown = static_cast<char*>(::VirtualAlloc(nullptr, wanted, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!grown) return false;
  if (size_) std::memcpy(grown, data_, size_);
  if (data_) release_mapping(data_, capacity_);
  data_ = grown;
  capacity_ = wanted;
  return true;
}

}  // namespace velmoran::platform

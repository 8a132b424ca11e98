/*
 * Maps the buffer's memory in whole 2 MiB steps. capacity_ records the rounded length, which
 * munmap and mremap need later.
 */
#include "platform/large_buffer.h"

#include <sys/mman.h>

namespace velmoran::platform {
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// 1 byte gives 2 MiB; exactly 2 MiB stays as it is.
std::size_t round_up(std::size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void LargeBuffer::release_mapping(char* data, std::size_t capacity) { ::munmap(data, capacity); }

bool LargeBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  std::size_t wanted = round_up(capacity);
  void* grown;
  if (!data_) {
    grown = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    // The bytes move along with the mapping, so earlier views may dangle afterwards; on failure
    // the old mapping is left intact.
    grown = ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
  }
  if (grown == MAP_FAILED) return false;
  ::madvise(grown, wanted, MADV_HUGEPAGE);
  data_ = static_cast<char*>(grown);
  capacity_ = wanted;
  return true;
}

}  // namespace velmoran::platform

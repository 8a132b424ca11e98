#include "platform/large_buffer.h"

#include <sys/mman.h>

#include <cstring>
#include <utility>

namespace velmoran::platform {
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::size_t round_up(std::size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

LargeBuffer::~LargeBuffer() {
  if (data_) ::munmap(data_, capacity_);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool LargeBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  std::size_t wanted = round_up(capacity);
  void* grown;
  if (!data_) {
    grown = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    grown = ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
  }
  if (grown == MAP_FAILED) return false;
  ::madvise(grown, wanted, MADV_HUGEPAGE);
  data_ = static_cast<char*>(grown);
  capacity_ = wanted;
  return true;
}

bool LargeBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (size_ + bytes.size() > capacity_) {
    std::size_t next = capacity_ ? capacity_ * 2 : kHugePage * 2;
    while (next < size_ + bytes.size()) next *= 2;
    if (!reserve(next)) return false;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace velmoran::platform

/*
 * Keeps the system-independent half of the buffer: who owns the mapping, and how appended bytes
 * find room. append chooses the new capacity, while reserve and release_mapping, written per
 * system, do the actual mapping.
 */
#include "platform/large_buffer.h"

#include <cstring>
#include <utility>

namespace velmoran::platform {

LargeBuffer::~LargeBuffer() {
  if (data_) release_mapping(data_, capacity_);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) release_mapping(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool LargeBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (size_ + bytes.size() > capacity_) {
    // Doubling keeps many small appends cheap. With 4 MiB held and 5 MiB to add, next starts at 8
    // MiB, is still short of 9, and becomes 16.
    std::size_t next = capacity_ ? capacity_ * 2 : 4 * 1024 * 1024;
    while (next < size_ + bytes.size()) next *= 2;
    if (!reserve(next)) return false;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace velmoran::platform

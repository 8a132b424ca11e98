#include "platform/large_buffer.h"

#include <windows.h>

#include <cstring>
#include <utility>

namespace velmoran::platform {
namespace {

constexpr std::size_t kStep = 2 * 1024 * 1024;

std::size_t round_up(std::size_t n) { return (n + kStep - 1) / kStep * kStep; }

void release(char* data) {
  if (data) ::VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace

LargeBuffer::~LargeBuffer() { release(data_); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    release(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool LargeBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  // The system has no way to grow a mapping in place: a larger one takes the bytes
  // over. Capacities double, so the copies stay linear in the download's size.
  const std::size_t wanted = round_up(capacity);
  auto* grown = static_cast<char*>(::VirtualAlloc(nullptr, wanted, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!grown) return false;
  if (size_) std::memcpy(grown, data_, size_);
  release(data_);
  data_ = grown;
  capacity_ = wanted;
  return true;
}

bool LargeBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (size_ + bytes.size() > capacity_) {
    std::size_t next = capacity_ ? capacity_ * 2 : kStep * 2;
    while (next < size_ + bytes.size()) next *= 2;
    if (!reserve(next)) return false;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace velmoran::platform

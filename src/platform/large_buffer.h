#pragma once
// A growing byte buffer for large downloads held in memory whole. Backed by its
// own anonymous mapping with transparent huge pages requested, so filling a
// download of hundreds of megabytes costs a few hundred page faults rather than
// tens of thousands.
#include <cstddef>
#include <string_view>

#include "lib/result.h"

namespace velmoran::platform {

class LargeBuffer {
 public:
  LargeBuffer() = default;
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  // Makes room for at least `capacity` bytes; false when the memory is not there.
  bool reserve(std::size_t capacity);
  // Appends the bytes; false (and nothing appended) when the memory is not there.
  bool append(std::string_view bytes);

  // Empties the buffer, keeping its memory for what comes next.
  void clear() { size_ = 0; }

  std::string_view view() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  // The system's own: gives back a mapping of `capacity` bytes at `data`.
  static void release_mapping(char* data, std::size_t capacity);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace velmoran::platform

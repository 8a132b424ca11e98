#pragma once
// A file held open for reading so that, while it is held, no other process may
// change, move or delete it: on Windows through a share mode that lets others only
// read. POSIX systems have no such lock; there the file is only kept open.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

#include "lib/result.h"

namespace velmoran::platform {

class HeldFile {
 public:
  // Opens `path` (a link there is refused, never followed) and checks, reading
  // through the open file, that it holds exactly `expected`: what it holds then
  // stays so while it is held.
  static Result<HeldFile> hold(const std::filesystem::path& path, std::string_view expected);

  HeldFile(HeldFile&& other) noexcept : handle_(other.handle_), open_(std::exchange(other.open_, false)) {}
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { release(); }

  // The system's handle of the open file (a descriptor on POSIX systems).
  std::intptr_t native_handle() const { return handle_; }

 private:
  explicit HeldFile(std::intptr_t handle) : handle_(handle), open_(true) {}
  void release();
  std::intptr_t handle_ = 0;
  bool open_ = false;
};

// The text for a held file whose content is not what was written there.
std::string changed_on_disk_text(const std::filesystem::path& path);

}  // namespace velmoran::platform

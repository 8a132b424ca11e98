#pragma once
// A file held open for reading so that, while it is held, no other process may
// change, move or delete it, nor move away a folder on its path: on Windows
// through share modes that let others only read the file and never delete or
// rename the folders. POSIX systems have no such lock; there the file is only
// kept open.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace velmoran::platform {

class HeldFile {
 public:
  // Opens `path` (a link there is refused, never followed) and checks, reading
  // through the open file, that it holds exactly `expected`: what it holds then
  // stays so while it is held.
  static Result<HeldFile> hold(const std::filesystem::path& path, std::string_view expected);

  HeldFile(HeldFile&& other) noexcept = default;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { release(); }

  // The system's handles of the hold (descriptors on POSIX systems): the file's
  // first, then its folders'.
  const std::vector<std::intptr_t>& native_handles() const { return handles_; }

 private:
  explicit HeldFile(std::vector<std::intptr_t> handles) : handles_(std::move(handles)) {}
  void release();
  std::vector<std::intptr_t> handles_;
};

// The text for a held file whose content is not what was written there.
std::string changed_on_disk_text(const std::filesystem::path& path);

}  // namespace velmoran::platform

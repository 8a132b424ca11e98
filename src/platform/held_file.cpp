#include "platform/held_file.h"

namespace velmoran::platform {

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

std::string changed_on_disk_text(const std::filesystem::path& path) {
  return path.string() + " was changed by another program after it was written";
}

}  // namespace velmoran::platform

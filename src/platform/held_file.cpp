#include "platform/held_file.h"

namespace velmoran::platform {

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    release();
    handles_ = std::move(other.handles_);
    other.handles_.clear();
  }
  return *this;
}

std::string changed_on_disk_text(const std::filesystem::path& path) {
  return path.string() + " was changed by another program after it was written";
}

}  // namespace velmoran::platform

#include "install_helper/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/private_files.h"

namespace velmoran::install_helper {
namespace {

constexpr std::size_t kUniqueLength = 6;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `base` is still the folder open as `fd`.
bool still_named(int base, const char* name, int fd) {
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::fstatat(base, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(opened, named);
}

// Empties the folder open as `dir` (which it closes) through its descriptor alone,
// so no path is resolved again and no link is followed.
void empty_folder(int dir) {
  DIR* listing = ::fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const auto& name : names) {
    if (::unlinkat(dir, name.c_str(), 0) == 0 || errno != EISDIR) continue;
    const int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) empty_folder(inner);
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(listing);
}

}  // namespace

bool is_staging_name(std::string_view name) {
  if (name.size() != kStagingPrefix.size() + kUniqueLength || name.substr(0, kStagingPrefix.size()) != kStagingPrefix)
    return false;
  for (char c : name.substr(kStagingPrefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

Result<StagingFolder> StagingFolder::make(const std::filesystem::path& base) {
  // A run removing stale folders may take this one between its making and its
  // locking: then it is made again.
  for (int attempt = 0;; ++attempt) {
    auto path = platform::make_private_dir_under(base, std::string(kStagingPrefix));
    if (!path) return std::move(path).take_error();
    const int fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (attempt < 3) continue;
      return fail(platform::system_error_text(errno));
    }
    struct stat opened, named;
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(path->c_str(), &named) == 0 &&
        same_file(opened, named))
      return StagingFolder(std::move(*path), fd);
    const int error = errno;
    ::close(fd);
    if (attempt >= 3) return fail(platform::system_error_text(error ? error : ENOENT));
  }
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

StagingFolder::~StagingFolder() {
  if (fd_ < 0) return;
  // Emptied and removed while still locked: no other run takes it half way.
  empty_folder(::dup(fd_));
  ::rmdir(path_.c_str());
  ::close(fd_);
}

void remove_stale_staging(const std::filesystem::path& base) {
  const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base_fd < 0) return;
  DIR* listing = ::fdopendir(::dup(base_fd));
  std::vector<std::string> names;
  if (listing) {
    while (const dirent* entry = ::readdir(listing))
      if (is_staging_name(entry->d_name)) names.push_back(entry->d_name);
    ::closedir(listing);
  }
  for (const auto& name : names) {
    const int fd = ::openat(base_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      (st.st_mode & 07777) == 0700;
    // A run still going on holds its lock; a folder taken after it was listed is
    // not the one that was checked.
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(base_fd, name.c_str(), fd)) {
      empty_folder(::dup(fd));
      ::unlinkat(base_fd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  }
  ::close(base_fd);
}

}  // namespace velmoran::install_helper

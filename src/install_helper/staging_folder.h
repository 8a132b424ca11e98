#pragma once
// Root's private folder for the package copy: made fresh for each run in the
// staging base, locked while the run holds it, and removed with its contents when
// the run ends. A folder an earlier run could not remove (the process was killed)
// is removed by the next run.
#include <filesystem>
#include <string_view>

#include "lib/result.h"

namespace velmoran::install_helper {

inline constexpr std::string_view kStagingPrefix = "velmoran-install-update-";

// Whether `name` is one the installer gives its folders: the prefix and the six
// letters or digits that make it unique.
bool is_staging_name(std::string_view name);

class StagingFolder {
 public:
  // A new folder in `base`, 0700, locked for this run.
  static Result<StagingFolder> make(const std::filesystem::path& base);
  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  StagingFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

// Removes the folders earlier runs left in `base`: only a real folder (never
// through a symbolic link) with the installer's name, owned by this user, mode
// 0700, and not locked by a run still going on; with everything in it.
void remove_stale_staging(const std::filesystem::path& base);

}  // namespace velmoran::install_helper

#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace velmoran::platform {
namespace {

// $HOME, else the password database's home folder for this user.
std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/";
}

// The folder a base-directory variable names when it is an absolute path (the
// base-directory rules ignore relative ones), else `fallback` under the home folder.
std::filesystem::path base_dir(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  return home_dir() / fallback;
}

}  // namespace

std::filesystem::path user_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path user_cache_dir() { return base_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace velmoran::platform

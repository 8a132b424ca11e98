#include "platform/paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace velmoran::platform {
namespace {

std::filesystem::path local_app_data() {
  wchar_t* folder = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) out = folder;
  ::CoTaskMemFree(folder);
  return out;
}

}  // namespace

// Windows keeps one per-user folder for what stays on this machine, caches included.
std::filesystem::path user_data_dir() { return local_app_data(); }
std::filesystem::path user_cache_dir() { return local_app_data(); }

}  // namespace velmoran::platform

#include "platform/paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace velmoran::platform {
namespace {

// The known folder; should the system not name it, the variable it sets for every
// process, and failing that the temporary folder: never a path relative to the
// current folder.
std::filesystem::path local_app_data() {
  wchar_t* folder = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) out = folder;
  ::CoTaskMemFree(folder);
  if (out.is_absolute()) return out;
  wchar_t named[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", named, MAX_PATH);
  if (length > 0 && length < MAX_PATH && std::filesystem::path(named).is_absolute()) return named;
  std::error_code ignored;
  return std::filesystem::temp_directory_path(ignored);
}

}  // namespace

// Windows keeps one per-user folder for what stays on this machine, caches included.
std::filesystem::path user_data_dir() { return local_app_data(); }
std::filesystem::path user_cache_dir() { return local_app_data(); }

}  // namespace velmoran::platform

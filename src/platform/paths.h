#pragma once
#include <filesystem>

namespace velmoran::platform {

// The per-user data folder: $XDG_DATA_HOME, else ~/.local/share; on Windows the
// known folder LocalAppData.
std::filesystem::path user_data_dir();
// The per-user cache folder: $XDG_CACHE_HOME, else ~/.cache; on Windows the known
// folder LocalAppData as well.
std::filesystem::path user_cache_dir();

}  // namespace velmoran::platform

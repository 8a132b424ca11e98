#pragma once
#include <filesystem>

namespace velmoran::platform {

// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share).
std::filesystem::path user_data_dir();
// The per-user cache folder ($XDG_CACHE_HOME, else ~/.cache).
std::filesystem::path user_cache_dir();

}  // namespace velmoran::platform

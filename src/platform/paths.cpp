/*
 * Wraps GLib's lookups of the per-user folders, converting their strings to paths.
 */
#include "platform/paths.h"

#include <glib.h>

namespace velmoran::platform {

std::filesystem::path user_data_dir() { return g_get_user_data_dir(); }
std::filesystem::path user_cache_dir() { return g_get_user_cache_dir(); }

}  // namespace velmoran::platform

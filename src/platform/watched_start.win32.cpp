#include "platform/watched_start.h"

namespace velmoran::platform {
namespace {

constexpr const char* kNotYet = "watching a new version's first start is not built for Windows yet";

}  // namespace

// The Windows installers start the new version themselves; until they hand it to
// a watcher, the hand-off finds no watcher here and starts it directly.
Result<WatchedStart> start_watched(const std::filesystem::path&, const std::vector<std::string>&, unsigned) {
  return fail(kNotYet);
}

void stop_started(std::int64_t) {}

Result<void> spawn_self_detached(const std::vector<std::string>&) { return fail(kNotYet); }

Result<void> keep_copy(const std::filesystem::path&, const std::filesystem::path&) { return fail(kNotYet); }

}  // namespace velmoran::platform

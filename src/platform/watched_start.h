#pragma once
// The watcher's side of a new version's first start: the program is started with a
// socket handed down (see health_signal.h) and watched until it reports healthy, ends,
// or runs out of time. Also the few file steps around it: keeping the previous
// executable beside the new one, and starting this process's own executable again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.h"

namespace velmoran::platform {

enum class WatchedEnd {
  Healthy,   // reported healthy
  Ended,     // ended on its own: a status other than 0, or a crash
  Quit,      // ended with status 0, or at a request to end (the user or the session ended it)
  TimedOut,  // still running without a report when the time was up
};

struct WatchedStart {
  WatchedEnd end;
  std::int64_t process_id;  // the started process, for stop_started
};

// Starts `program` with `args` in a session of its own and waits at most
// `deadline_ms` for its health report; it outlives this process.
Result<WatchedStart> start_watched(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   unsigned deadline_ms);

// Ends a started process: asked first, then made to, and waited for.
void stop_started(std::int64_t process_id);

// Starts this process's own executable (the very file it runs from, even when
// another has since taken its name) with `args`, in a session of its own.
Result<void> spawn_self_detached(const std::vector<std::string>& args);

// A second name for `file` in its own folder, or a private copy where the file
// system has no such names: the same contents and permissions, on the same file
// system, so that one rename puts it back. An old `kept` is replaced.
Result<void> keep_copy(const std::filesystem::path& file, const std::filesystem::path& kept);

}  // namespace velmoran::platform

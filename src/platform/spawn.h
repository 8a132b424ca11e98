#pragma once
// Starting another program as an independent process, and ending this one.
#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.h"

namespace velmoran::platform {

// Starts `program` with `args` (without argv[0], which is the program's path) in a
// session of its own; nothing waits for it and no handle is kept.
Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Ends the process at once with `code`, after flushing the standard streams; no
// destructor or at-exit handler runs.
[[noreturn]] void end_process_now(int code);

}  // namespace velmoran::platform

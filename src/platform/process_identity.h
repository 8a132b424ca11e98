#pragma once
// Who this process is: its own executable and the arguments it was started with.
#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.h"

namespace velmoran::platform {

// The path of the running executable (from /proc/self/exe).
Result<std::filesystem::path> own_executable_path();

// The command-line arguments of this process without the program's own path.
std::vector<std::string> program_arguments();

}  // namespace velmoran::platform

#pragma once
// Who this process is: its own executable and the arguments it was started with.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace velmoran::platform {

// The path of the running executable (from /proc/self/exe).
Result<std::filesystem::path> own_executable_path();

// For a program packaged as an AppImage: the AppImage file itself (named by its
// runtime in APPIMAGE), which is what replacing or restarting the program means;
// the running executable lives inside its read-only image.
std::optional<std::filesystem::path> appimage_file();

// The command-line arguments of this process without the program's own path.
std::vector<std::string> program_arguments();

}  // namespace velmoran::platform

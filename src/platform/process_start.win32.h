#pragma once
// Starting a program on Windows: its command line written with the one quoting
// rule, and only the handles named here inherited, whatever else is inheritable.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"
#include "platform/wide_text.win32.h"

namespace velmoran::platform {

struct StandardHandles {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

struct ProcessStart {
  // Handed to the program as its standard streams, and the only handles it inherits.
  std::optional<StandardHandles> streams;
  // Its whole environment ("NAME=value"); without it, this process's own.
  std::optional<std::vector<std::string>> environment;
  DWORD creation_flags = 0;
};

// Starts `program` (a full path, never searched for) with `args`; the new
// process's handle, its main thread's already closed.
Result<OwnedHandle> start_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                  const ProcessStart& how);

}  // namespace velmoran::platform

#include "platform/spawn.h"

#include <cstdio>

#include "platform/process_start.win32.h"

namespace velmoran::platform {

Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // A process group of its own and no handle of ours, so the new process outlives
  // this one; the handle to it is closed at once.
  ProcessStart how;
  how.creation_flags = CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE;
  auto started = start_process(program, args, how);
  if (!started) return std::move(started).take_error();
  return {};
}

void end_process_now(int code) {
  std::fflush(nullptr);
  // At once: no at-exit handler and no library's detach code runs.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  for (;;) ::Sleep(INFINITE);
}

}  // namespace velmoran::platform

#include "platform/spawn.h"

#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/argument_vector.posix.h"
#include "platform/spawn_attributes.posix.h"

extern char** environ;

namespace velmoran::platform {

Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  ArgumentVector argv(program, args);

  // A session of its own, so the new process outlives this one and its terminal.
  posix_spawnattr_t attr;
  init_clean_spawn_attributes(attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv.program(), nullptr, &attr, argv.argv(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  return {};
}

void end_process_now(int code) {
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace velmoran::platform

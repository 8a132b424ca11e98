#include "platform/spawn.h"

#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/argument_vector.h"

extern char** environ;

namespace velmoran::platform {

Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  ArgumentVector argv(program, args);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own, so the new process outlives this one and its terminal;
  // the signal mask and dispositions start clean.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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

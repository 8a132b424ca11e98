#include "platform/browser_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/argument_vector.posix.h"
#include "platform/spawn_attributes.posix.h"

extern char** environ;

namespace velmoran::platform {

Result<void> open_in_browser(const std::string& address) {
  // An argument vector, never a shell line: the address stays one argument. The
  // opener reads nothing of ours: its input is the null device.
  ArgumentVector argv("xdg-open", {address});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  init_clean_spawn_attributes(attr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv.program(), &actions, &attr, argv.argv(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail("cannot start xdg-open: " + std::string(std::strerror(rc)));
  // Reaped when it ends, so no zombie is left; nothing waits for it here.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace velmoran::platform

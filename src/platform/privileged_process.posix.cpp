/*
 * Resets the environment, umask and signal handling a process inherited, and reads its standard
 * input whole within a limit.
 */
#include "platform/privileged_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/private_files.h"

namespace velmoran::platform {

void shed_inherited_state() {
  ::clearenv();
  ::umask(077);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

Result<std::string> read_standard_input(std::size_t limit, const std::string& limit_text) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error_text(errno));
    }
    // Checked before appending, so bytes never grows past limit: with a limit of 10 and 8 held, 2
    // more fit and 3 fail.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) return fail(limit_text);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace velmoran::platform

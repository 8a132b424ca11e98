#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/private_files.h"

namespace velmoran::platform {

Result<std::optional<InstanceLock>> InstanceLock::try_take(const std::filesystem::path& file) {
  // Close-on-exec: the web view's helper processes must not inherit the lock
  // and keep it after the program has gone.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return fail("cannot open " + file.string() + ": " + system_error_text(errno));
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(file.string() + " is not a regular file");
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::optional<InstanceLock>();
    return fail("cannot lock " + file.string() + ": " + system_error_text(error));
  }
  return std::optional<InstanceLock>(InstanceLock(fd));
}

void InstanceLock::release() {
  if (handle_ < 0) return;
  ::close(static_cast<int>(handle_));  // closing the only descriptor lets go of the lock
  handle_ = -1;
}

}  // namespace velmoran::platform

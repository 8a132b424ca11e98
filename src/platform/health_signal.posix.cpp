#include "platform/health_signal.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace velmoran::platform {
namespace {

std::atomic<int> health_fd{-1};

int handed_down_socket() {
  const char* text = std::getenv(kHealthChannelVariable);
  if (!text) return -1;
  int fd = -1;
  const char* end = text + std::strlen(text);
  auto [rest, error] = std::from_chars(text, end, fd);
  if (error != std::errc() || rest != end || fd < 3) return -1;
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return -1;
  return fd;
}

}  // namespace

void take_health_channel() {
  int fd = handed_down_socket();
  unsetenv(kHealthChannelVariable);
  if (fd < 0) return;
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  health_fd.store(fd);
}

void report_healthy() {
  int fd = health_fd.exchange(-1);
  if (fd < 0) return;
  const char healthy = 'H';
  ssize_t written;
  do {
    written = send(fd, &healthy, 1, MSG_NOSIGNAL);
  } while (written < 0 && errno == EINTR);
  close(fd);
}

}  // namespace velmoran::platform

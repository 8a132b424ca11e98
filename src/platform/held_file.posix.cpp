#include "platform/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/private_files.h"

namespace velmoran::platform {

Result<HeldFile> HeldFile::hold(const std::filesystem::path& path, std::string_view expected) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(system_error_text(errno));
  HeldFile held(std::vector<std::intptr_t>{fd});
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(system_error_text(errno));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != expected.size())
    return fail(changed_on_disk_text(path));
  char buffer[64 * 1024];
  std::size_t done = 0;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(system_error_text(errno));
    if (n == 0) break;
    const auto got = static_cast<std::size_t>(n);
    if (got > expected.size() - done || std::memcmp(buffer, expected.data() + done, got) != 0)
      return fail(changed_on_disk_text(path));
    done += got;
  }
  if (done != expected.size()) return fail(changed_on_disk_text(path));
  return held;
}

void HeldFile::release() {
  for (auto fd : std::exchange(handles_, {})) ::close(static_cast<int>(fd));
}

}  // namespace velmoran::platform

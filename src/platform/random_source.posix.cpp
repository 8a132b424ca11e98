#include "platform/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <string>

#include "platform/fail_fast.h"

namespace velmoran::platform {

void fill_random(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without a random source there is no bridge key and no safe id.
      fail_fast("the system's random source failed: errno " + std::to_string(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace velmoran::platform

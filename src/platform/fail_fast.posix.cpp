#include "platform/fail_fast.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace velmoran::platform {

void fail_fast(std::string_view message, std::source_location where) {
  const std::string text = fail_fast_text(message, where);
  // write(2) rather than stdio: nothing is buffered that could be lost by abort().
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  std::abort();
}

}  // namespace velmoran::platform

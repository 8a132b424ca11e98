#include "platform/random_source.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/fail_fast.h"

namespace velmoran::platform {

void fill_random(std::span<std::uint8_t> bytes) {
  // The system's preferred generator takes at most a ULONG's worth at a time.
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ULONG part = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
    const NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data() + filled, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status < 0) {
      // Without a random source there is no bridge key and no safe id.
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
      fail_fast(std::string("the system's random source failed: status ") + code);
    }
    filled += part;
  }
}

}  // namespace velmoran::platform

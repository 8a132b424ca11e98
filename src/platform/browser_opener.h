#pragma once
// Handing a web address to the user's default browser.
#include <string>

#include "lib/result.h"

namespace velmoran::platform {

// Starts the desktop's opener ("xdg-open", found on PATH) with the address as its
// one argument; nothing waits for it. The caller checks the address first.
Result<void> open_in_browser(const std::string& address);

}  // namespace velmoran::platform

#pragma once
// The desktop's proxy settings for one address, as the system's web view uses
// them.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmoran::platform {

struct DesktopProxies {
  // The proxies to try, best first: "direct://" for none, otherwise
  // scheme://[user:password@]host:port. nullopt when the settings could not be read.
  std::optional<std::vector<std::string>> answers;
  // The desktop had not answered by the deadline (a proxy auto-configuration
  // script that is slow to fetch or to run, or a WPAD search that hangs).
  bool too_late = false;
};

// The desktop's proxies for `url`, waited for until `deadline` at most. May block
// until then: call it off the main thread.
DesktopProxies desktop_proxies_for(const std::string& url, std::chrono::steady_clock::time_point deadline);

}  // namespace velmoran::platform

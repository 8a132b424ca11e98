#pragma once
// The desktop's proxy settings for one address, as the system's web view uses
// them.
#include <optional>
#include <string>
#include <vector>

namespace velmoran::platform {

// The proxies to try for `url`, best first: "direct://" for none, otherwise
// scheme://[user:password@]host:port. nullopt when the settings could not be read.
// May block (a proxy auto-configuration script is fetched and run): call it off
// the main thread.
std::optional<std::vector<std::string>> desktop_proxies_for(const std::string& url);

}  // namespace velmoran::platform

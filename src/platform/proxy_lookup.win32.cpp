// Windows: the transfer there asks WinHTTP for the proxy of each address itself,
// so this lookup has nothing to say.
#include "platform/proxy_lookup.h"

namespace velmoran::platform {

std::optional<std::vector<std::string>> desktop_proxies_for(const std::string&) { return std::nullopt; }

}  // namespace velmoran::platform

// Windows: the transfer there asks WinHTTP for the proxy of each address itself,
// so this lookup has nothing to say.
#include "platform/proxy_lookup.h"

namespace velmoran::platform {

DesktopProxies desktop_proxies_for(const std::string&, std::chrono::steady_clock::time_point) { return {}; }

}  // namespace velmoran::platform

#pragma once
// Which proxy a transfer goes through, from the desktop's answer for its address.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmoran::updater {

struct ProxyChoice {
  enum class Kind { Direct, Proxy, Unknown };  // Unknown: the desktop could not say
  Kind kind = Kind::Unknown;
  std::string url;  // for Proxy: scheme://[user:password@]host:port, as the transfer takes it
};
using ProxyLookup = std::function<ProxyChoice(const std::string& url)>;

// The first of the desktop's answers (best first: "direct://", "http://h:p",
// "socks://h:p", ...) that a transfer can use; nullopt (the lookup failed) or
// nothing usable is Unknown.
ProxyChoice choose_proxy(const std::optional<std::vector<std::string>>& answers);

// The desktop's proxy for `url` (the platform's lookup).
ProxyChoice desktop_proxy_for(const std::string& url);

// The proxy URL without its user name and password, for any text a person sees.
std::string without_credentials(const std::string& proxy_url);

}  // namespace velmoran::updater

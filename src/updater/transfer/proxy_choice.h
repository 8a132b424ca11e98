#pragma once
// Which proxy a transfer goes through, from the desktop's answer for its address.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmoran::updater {

struct ProxyChoice {
  // Unknown: the desktop could not say; TooLate: it had not said by the deadline.
  enum class Kind { Direct, Proxy, Unknown, TooLate };
  Kind kind = Kind::Unknown;
  std::string url;  // for Proxy: scheme://[user:password@]host:port, as the transfer takes it
};
// The proxy for `url`, waited for until the deadline at most.
using ProxyLookup = std::function<ProxyChoice(const std::string& url, std::chrono::steady_clock::time_point deadline)>;

// The first of the desktop's answers (best first: "direct://", "http://h:p",
// "socks://h:p", ...) that a transfer can use; nullopt (the lookup failed) or
// nothing usable is Unknown.
ProxyChoice choose_proxy(const std::optional<std::vector<std::string>>& answers);

// The desktop's proxy for `url` (the platform's lookup).
ProxyChoice desktop_proxy_for(const std::string& url, std::chrono::steady_clock::time_point deadline);

// The proxy URL without its user name and password, for any text a person sees.
std::string without_credentials(const std::string& proxy_url);

}  // namespace velmoran::updater

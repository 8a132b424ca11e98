/*
 * Turns the desktop's ordered proxy answers into the one choice a transfer acts on, and cuts
 * credentials out of a proxy URL for display. desktop_proxy_for asks the platform, reports a
 * missed deadline as TooLate, and otherwise hands the answers to choose_proxy. Nothing is kept
 * between calls.
 */
#include "updater/transfer/proxy_choice.h"

#include <string_view>

#include "platform/proxy_lookup.h"

namespace velmoran::updater {
namespace {

// The schemes the transfer speaks to a proxy in, by the desktop's names for them.
// "socks" names no version: the fifth asks the proxy to resolve the host too.
std::optional<std::string> transfer_scheme(std::string_view scheme) {
  if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" || scheme == "socks5")
    return std::string(scheme);
  if (scheme == "socks" || scheme == "socks5h") return std::string("socks5h");
  return std::nullopt;
}

}  // namespace

ProxyChoice choose_proxy(const std::optional<std::vector<std::string>>& answers) {
  if (!answers) return {};
  for (const auto& answer : *answers) {
    if (answer == "direct://") return {ProxyChoice::Kind::Direct, {}};
    auto sep = answer.find("://");
    if (sep == std::string::npos || sep + 3 == answer.size()) continue;
    auto scheme = transfer_scheme(std::string_view(answer).substr(0, sep));
    if (!scheme) continue;
    return {ProxyChoice::Kind::Proxy, *scheme + answer.substr(sep)};
  }
  return {};
}

ProxyChoice desktop_proxy_for(const std::string& url, std::chrono::steady_clock::time_point deadline) {
  platform::DesktopProxies found = platform::desktop_proxies_for(url, deadline);
  if (found.too_late) return {ProxyChoice::Kind::TooLate, {}};
  return choose_proxy(found.answers);
}

std::string without_credentials(const std::string& proxy_url) {
  auto sep = proxy_url.find("://");
  std::size_t start = sep == std::string::npos ? 0 : sep + 3;
  auto end = proxy_url.find_first_of("/?#", start);
  auto at = proxy_url.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < start) return proxy_url;
  return proxy_url.substr(0, start) + proxy_url.substr(at + 1);
}

}  // namespace velmoran::updater

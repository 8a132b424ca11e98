// The user's Internet Settings, as the system's web view reads them: automatic
// detection (WPAD) and a configuration script (PAC) through WinHTTP's own
// evaluation, else the manual proxy and its bypass list; where the settings name
// no proxy at all, the proxy variables.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/proxy_lookup.h"
#include "platform/proxy_rules.h"
#include "platform/wide_text.win32.h"

namespace velmoran::platform {
namespace {

// Strings WinHTTP allocated for its answer.
struct GlobalText {
  wchar_t* text = nullptr;
  ~GlobalText() {
    if (text) ::GlobalFree(text);
  }
  std::string value() const { return text ? narrow(text) : std::string(); }
};

// The script's answer for `url`, or nullopt when none could be had (no script
// found, none fetched, none that ran).
std::optional<std::vector<std::string>> automatic_proxies(const std::string& url, bool detect,
                                                          const std::string& script_url, int wait_ms) {
  std::unique_ptr<void, decltype(&::WinHttpCloseHandle)> session(
      ::WinHttpOpen(L"velmoran-updater", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0),
      &::WinHttpCloseHandle);
  if (!session) return std::nullopt;
  // A script's server that does not answer costs seconds, not minutes, and never
  // more than the caller has left.
  ::WinHttpSetTimeouts(session.get(), wait_ms, wait_ms, wait_ms, wait_ms);
  const std::wstring script = widen(script_url);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!script_url.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session.get(), widen(url).c_str(), &options, &info)) return std::nullopt;
  GlobalText proxy{info.lpszProxy}, bypass{info.lpszProxyBypass};
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || proxy.value().empty())
    return std::vector<std::string>{"direct://"};
  std::vector<std::string> answers = proxy_list_answers(proxy.value(), url_scheme(url));
  answers.push_back("direct://");  // the script's DIRECT, which WinHTTP's list leaves out
  return answers;
}

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::vector<std::string>> settings_proxies_for(const std::string& url,
                                                             std::chrono::steady_clock::time_point deadline) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (::WinHttpGetIEProxyConfigForCurrentUser(&settings)) {
    GlobalText script{settings.lpszAutoConfigUrl}, proxy{settings.lpszProxy}, bypass{settings.lpszProxyBypass};
    if (settings.fAutoDetect || script.text) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 10000));
      if (auto answers = automatic_proxies(url, settings.fAutoDetect, script.value(), wait_ms)) return answers;
    }
    if (!proxy.value().empty()) {
      if (bypass_list_names(bypass.value(), url_host(url))) return std::vector<std::string>{"direct://"};
      std::vector<std::string> answers = proxy_list_answers(proxy.value(), url_scheme(url));
      if (!answers.empty()) return answers;
      return std::vector<std::string>{"direct://"};
    }
  }
  return environment_proxy_answers(url, &variable);
}

}  // namespace

// WinHTTP's lookups end by their own time-outs, which are set from the deadline.
DesktopProxies desktop_proxies_for(const std::string& url, std::chrono::steady_clock::time_point deadline) {
  return {settings_proxies_for(url, deadline), false};
}

}  // namespace velmoran::platform

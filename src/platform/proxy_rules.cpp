#include "platform/proxy_rules.h"

#include <algorithm>

#include "lib/wildcard_match.h"

namespace velmoran::platform {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

bool is_separator(char c) { return c == ';' || c == ' ' || c == '\t' || c == ','; }

std::vector<std::string_view> entries(std::string_view list) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && is_separator(list[at])) ++at;
    std::size_t end = at;
    while (end < list.size() && !is_separator(list[end])) ++end;
    if (end > at) out.push_back(list.substr(at, end - at));
    at = end;
  }
  return out;
}

// "host:port" or "scheme://host:port" as an answer, its scheme `fallback` when it names none.
std::string as_answer(std::string_view proxy, std::string_view fallback) {
  if (proxy.find("://") != std::string_view::npos) return std::string(proxy);
  return std::string(fallback) + "://" + std::string(proxy);
}

// '*' matches any run of characters; the rest compares without case.
bool glob_matches(std::string_view pattern, std::string_view text) {
  return wildcard_match(pattern, text, [](char a, char b) { return lower(a) == lower(b); });
}

// The host part of an entry that may carry a scheme, a port or a path.
std::string_view entry_host(std::string_view entry) {
  if (auto sep = entry.find("://"); sep != std::string_view::npos) entry.remove_prefix(sep + 3);
  if (auto slash = entry.find('/'); slash != std::string_view::npos) entry = entry.substr(0, slash);
  if (!entry.empty() && entry.front() == '[') {
    auto close = entry.find(']');
    return close == std::string_view::npos ? entry.substr(1) : entry.substr(1, close - 1);
  }
  // One colon is a port; more are an IPv6 address without brackets.
  if (auto colon = entry.find(':'); colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos)
    entry = entry.substr(0, colon);
  return entry;
}

}  // namespace

std::string url_scheme(std::string_view url) {
  auto sep = url.find("://");
  return sep == std::string_view::npos ? std::string() : lowered(url.substr(0, sep));
}

std::string url_host(std::string_view url) {
  auto sep = url.find("://");
  std::string_view rest = sep == std::string_view::npos ? url : url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  return lowered(entry_host(rest));
}

std::vector<std::string> proxy_list_answers(std::string_view list, std::string_view scheme) {
  std::vector<std::string> for_scheme, for_all, socks;
  for (std::string_view entry : entries(list)) {
    auto equals = entry.find('=');
    if (equals == std::string_view::npos) {
      for_all.push_back(as_answer(entry, "http"));
      continue;
    }
    std::string key = lowered(entry.substr(0, equals));
    std::string_view proxy = entry.substr(equals + 1);
    if (proxy.empty()) continue;
    if (key == scheme) for_scheme.push_back(as_answer(proxy, "http"));
    else if (key == "socks") socks.push_back(as_answer(proxy, "socks4"));
  }
  if (!for_scheme.empty()) return for_scheme;
  if (!for_all.empty()) return for_all;
  return socks;
}

bool bypass_list_names(std::string_view list, std::string_view host) {
  for (std::string_view entry : entries(list)) {
    if (lowered(entry) == "<local>") {
      if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos) return true;
      continue;
    }
    if (glob_matches(entry_host(entry), host)) return true;
  }
  return false;
}

std::vector<std::string> environment_proxy_answers(
    std::string_view url, const std::function<std::optional<std::string>(const char* name)>& variable) {
  auto first_of = [&](std::initializer_list<const char*> names) -> std::optional<std::string> {
    for (const char* name : names)
      if (auto value = variable(name); value && !value->empty()) return value;
    return std::nullopt;
  };
  const std::string host = url_host(url);
  if (auto no_proxy = first_of({"no_proxy", "NO_PROXY"})) {
    for (std::string_view entry : entries(*no_proxy)) {
      if (entry == "*") return {"direct://"};
      std::string name = lowered(entry_host(entry));
      if (!name.empty() && name.front() == '.') name.erase(0, 1);
      if (name.empty()) continue;
      if (host == name || (host.size() > name.size() && host.compare(host.size() - name.size(), name.size(), name) == 0 &&
                           host[host.size() - name.size() - 1] == '.'))
        return {"direct://"};
    }
  }
  std::optional<std::string> proxy = url_scheme(url) == "https" ? first_of({"https_proxy", "HTTPS_PROXY"})
                                                                 : first_of({"http_proxy", "HTTP_PROXY"});
  if (!proxy) proxy = first_of({"all_proxy", "ALL_PROXY"});
  if (!proxy) return {"direct://"};
  return {as_answer(*proxy, "http")};
}

}  // namespace velmoran::platform

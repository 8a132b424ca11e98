#include "bridge/page_origin.h"

#include <algorithm>

namespace velmoran::bridge {
namespace {

// Character classes are ASCII's, whatever the process locale says.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A host as a name (letters, digits, "-", ".", "_", "~") or a bracketed IPv6
// literal. Anything a web engine might read otherwise is refused rather than
// guessed at: percent escapes, backslashes, sub-delimiters.
bool is_plain_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
      return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' || c == '.';
    });
  }
  return std::all_of(host.begin(), host.end(),
                     [](char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; });
}

// The port after the host's colon: up to five digits naming at most 65535; empty
// means none. False when the text is no port.
bool read_port(std::string_view text, std::optional<unsigned>& port) {
  if (text.empty()) return true;
  if (text.size() > 5 || !std::all_of(text.begin(), text.end(), is_digit)) return false;
  unsigned value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
  // Whatever an engine would strip or reinterpret (blanks, controls, bytes outside
  // ASCII) makes the address no origin at all.
  if (std::any_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7f || c == '\\';
      }))
    return std::nullopt;

  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return std::nullopt;
  const std::string_view scheme = url.substr(0, colon);
  if (!std::all_of(scheme.begin(), scheme.end(),
                   [](char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }))
    return std::nullopt;
  if (url.substr(colon + 1, 2) != "//") return std::nullopt;  // no authority, so no host

  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Credentials before the host are dropped; more than one "@" is no address.
  if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
    if (authority.find('@', at + 1) != std::string_view::npos) return std::nullopt;
    authority.remove_prefix(at + 1);
  }
  // The port's colon is the last one after a bracketed literal's end.
  const std::size_t literal_end = authority.rfind(']');
  const std::size_t port_colon = authority.find(':', literal_end == std::string_view::npos ? 0 : literal_end);
  const std::string_view host = authority.substr(0, port_colon);
  if (!is_plain_host(host)) return std::nullopt;
  std::optional<unsigned> port;
  if (port_colon != std::string_view::npos && !read_port(authority.substr(port_colon + 1), port)) return std::nullopt;

  std::string origin;
  for (char c : scheme) origin += lower(c);
  origin += "://";
  for (char c : host) origin += lower(c);
  if (port) origin += ":" + std::to_string(*port);
  return origin;
}

std::vector<std::string> local_origins(bool debug, std::string_view dev_server_url) {
  std::vector<std::string> origins{"velmoran://localhost"};
  if (debug) {
    if (auto dev = origin_of(dev_server_url)) origins.push_back(*dev);
  }
  return origins;
}

bool is_local_page(std::string_view url, const std::vector<std::string>& origins) {
  const std::optional<std::string> origin = origin_of(url);
  return origin && std::find(origins.begin(), origins.end(), *origin) != origins.end();
}

}  // namespace velmoran::bridge

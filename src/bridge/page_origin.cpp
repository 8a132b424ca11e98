/*
 * Reduces an address to its origin so that a page can be checked against the list of origins the
 * host serves. local_origins builds that list and is_local_page searches it by exact text, so both
 * sides must be in origin_of's lower-cased form. An address that yields no origin is never local.
 */
#include "bridge/page_origin.h"

#include <glib.h>

#include <algorithm>

namespace velmoran::bridge {

std::optional<std::string> origin_of(std::string_view url) {
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  std::optional<std::string> origin;
  if (scheme && host && *host) {
    std::string value = std::string(scheme) + "://" + host;
    if (const int port = g_uri_get_port(uri); port != -1) value.append(":").append(std::to_string(port));
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
    origin = std::move(value);
  }
  g_uri_unref(uri);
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

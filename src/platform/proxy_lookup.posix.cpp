// GLib's default resolver: the desktop's settings (GNOME's, with PAC and WPAD
// through glib-networking and libproxy) and the proxy variables.
#include <gio/gio.h>

#include "platform/proxy_lookup.h"

namespace velmoran::platform {

std::optional<std::vector<std::string>> desktop_proxies_for(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();  // owned by GLib
  if (!resolver) return std::nullopt;
  GError* error = nullptr;
  gchar** answers = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
  if (!answers) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (gchar** answer = answers; *answer; ++answer) out.emplace_back(*answer);
  g_strfreev(answers);
  return out;
}

}  // namespace velmoran::platform

// GLib's default resolver: the desktop's settings (GNOME's, with PAC and WPAD
// through glib-networking and libproxy) and the proxy variables.
#include <gio/gio.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/proxy_lookup.h"

namespace velmoran::platform {
namespace {

// What the lookup's own thread hands back; whichever side ends last frees it.
struct PendingLookup {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::optional<std::vector<std::string>> answers;
};

std::optional<std::vector<std::string>> look_up(GProxyResolver* resolver, const std::string& url,
                                                GCancellable* cancellable) {
  GError* error = nullptr;
  gchar** answers = g_proxy_resolver_lookup(resolver, url.c_str(), cancellable, &error);
  if (!answers) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (gchar** answer = answers; *answer; ++answer) out.emplace_back(*answer);
  g_strfreev(answers);
  return out;
}

}  // namespace

DesktopProxies desktop_proxies_for(const std::string& url, std::chrono::steady_clock::time_point deadline) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();  // owned by GLib
  if (!resolver) return {};
  // GLib's lookup blocks for as long as a PAC script or a WPAD search takes, and
  // takes no deadline: it runs on a thread of its own, and past the deadline it
  // is cancelled and left to end whenever GLib lets it.
  auto pending = std::make_shared<PendingLookup>();
  GCancellable* cancellable = g_cancellable_new();
  g_object_ref(cancellable);  // the thread's
  try {
    std::thread([pending, resolver, url, cancellable] {
      auto answers = look_up(resolver, url, cancellable);
      g_object_unref(cancellable);
      std::lock_guard lock(pending->mutex);
      pending->answers = std::move(answers);
      pending->done = true;
      pending->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    g_object_unref(cancellable);
    g_object_unref(cancellable);
    return {};
  }
  std::unique_lock lock(pending->mutex);
  const bool done = pending->answered.wait_until(lock, deadline, [&] { return pending->done; });
  if (!done) g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  if (!done) return {std::nullopt, true};
  return {std::move(pending->answers), false};
}

}  // namespace velmoran::platform

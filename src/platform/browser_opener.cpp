#include "platform/browser_opener.h"

#include <glib.h>

namespace velmoran::platform {

Result<void> open_in_browser(const std::string& address) {
  // An argument vector, never a shell line: the address stays one argument.
  // Without a child pid GLib reaps the opener itself, so no zombie is left.
  char opener[] = "xdg-open";
  std::string argument = address;
  char* argv[] = {opener, argument.data(), nullptr};
  GError* error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error)) {
    std::string message = error ? error->message : "cannot start xdg-open";
    g_clear_error(&error);
    return fail(message);
  }
  return {};
}

}  // namespace velmoran::platform

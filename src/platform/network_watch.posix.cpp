/*
 * Turns GLib's network-changed signal into calls of on_back_. The monitor's state at construction
 * seeds state_, and each later signal passes through it, so on_back_ runs only when an unavailable
 * network becomes available.
 */
#include "platform/network_watch.h"

#include <gio/gio.h>

namespace velmoran::platform {
namespace {

class GioNetworkWatch final : public NetworkWatch {
 public:
  explicit GioNetworkWatch(std::function<void()> on_back)
      : on_back_(std::move(on_back)),
        monitor_(G_NETWORK_MONITOR(g_object_ref(g_network_monitor_get_default()))),
        state_(g_network_monitor_get_network_available(monitor_)) {
    handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(&GioNetworkWatch::changed), this);
  }
  ~GioNetworkWatch() override {
    // The signal holds a bare pointer to this object, so it is disconnected before the members go.
    g_signal_handler_disconnect(monitor_, handler_);
    g_object_unref(monitor_);
  }

 private:
  static void changed(GNetworkMonitor*, gboolean available, gpointer self) {
    auto* watch = static_cast<GioNetworkWatch*>(self);
    if (watch->state_.came_back(available)) watch->on_back_();
  }

  std::function<void()> on_back_;
  // Stays declared before state_, whose initialiser reads it.
  GNetworkMonitor* monitor_;
  NetworkReturn state_;
  gulong handler_ = 0;
};

}  // namespace

std::unique_ptr<NetworkWatch> watch_network(std::function<void()> on_back) {
  return std::make_unique<GioNetworkWatch>(std::move(on_back));
}

}  // namespace velmoran::platform

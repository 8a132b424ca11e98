#pragma once
// The Windows watch's parts. The system tells of a change on a thread of its own;
// the watch hands the notice to the thread that made it, through a message-only
// window of its own, so that any message loop of that thread (a modal one too)
// reads the network's state there and runs on_back there.
#include <atomic>
#include <functional>

#include <windows.h>

#include "platform/network_watch.h"

namespace velmoran::platform {

// Whether the network is reachable: an adapter that is up, not the loopback,
// with a gateway.
bool network_reachable();

class MainThreadNetworkWatch : public NetworkWatch {
 public:
  // `reachable` is read on the making thread, now and after each change.
  MainThreadNetworkWatch(std::function<void()> on_back, std::function<bool()> reachable);
  ~MainThreadNetworkWatch() override;
  MainThreadNetworkWatch(const MainThreadNetworkWatch&) = delete;
  MainThreadNetworkWatch& operator=(const MainThreadNetworkWatch&) = delete;

  // A change, told from any thread; notices that come before the last is read
  // are read once.
  void changed();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void read();

  std::function<void()> on_back_;
  std::function<bool()> reachable_;
  NetworkReturn state_;
  HWND target_ = nullptr;
  std::atomic<bool> posted_{false};
};

}  // namespace velmoran::platform

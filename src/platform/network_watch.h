#pragma once
// Tells when the network comes back: the system's network monitor reports it
// reachable after it was not. The watch lasts as long as the returned object.
#include <functional>
#include <memory>

namespace velmoran::platform {

class NetworkWatch {
 public:
  virtual ~NetworkWatch() = default;
};

// Starts watching; `on_back` runs on the main thread each time the network comes
// back. Made and dropped on the main thread.
std::unique_ptr<NetworkWatch> watch_network(std::function<void()> on_back);

// Whether a report of the network's state means it has come back.
class NetworkReturn {
 public:
  explicit NetworkReturn(bool available_now) : available_(available_now) {}
  bool came_back(bool available) {
    const bool back = available && !available_;
    available_ = available;
    return back;
  }

 private:
  bool available_;
};

}  // namespace velmoran::platform

#pragma once
// The event loop's end as commands see it: an exit asked for while the loop runs,
// and the hooks that run once it has ended. Safe from any thread.
#include <functional>
#include <mutex>
#include <vector>

namespace velmoran::bridge {

class LoopExit {
 public:
  // The loop is about to run.
  void started();
  // Keeps the code and calls `end_loop` (under the lock, so the loop cannot end
  // meanwhile); false, with nothing done, when the loop is not running.
  bool request(int code, const std::function<void()>& end_loop);
  void add_hook(std::function<void(int code)> hook);
  // The loop has ended: runs the hooks once and returns the code to exit with.
  int ended();

 private:
  std::mutex mutex_;
  bool running_ = false;
  bool ended_ = false;
  int code_ = 0;
  std::vector<std::function<void(int)>> hooks_;
};

}  // namespace velmoran::bridge

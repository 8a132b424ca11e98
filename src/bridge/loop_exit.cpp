/*
 * Accepts exit requests only between started and ended; the last accepted code is the one the
 * hooks receive.
 */
#include "bridge/loop_exit.h"

namespace velmoran::bridge {

void LoopExit::started() {
  std::lock_guard lock(mutex_);
  running_ = true;
}

bool LoopExit::request(int code, const std::function<void()>& end_loop) {
  std::lock_guard lock(mutex_);
  if (!running_ || ended_) return false;
  code_ = code;
  // end_loop must not call back into this object, as the mutex is not recursive.
  end_loop();
  return true;
}

void LoopExit::add_hook(std::function<void(int)> hook) {
  std::lock_guard lock(mutex_);
  hooks_.push_back(std::move(hook));
}

int LoopExit::ended() {
  std::vector<std::function<void(int)>> hooks;
  int code;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    ended_ = true;
    hooks.swap(hooks_);
    code = code_;
  }
  // Run unlocked, so a hook may call this object.
  for (auto& hook : hooks) hook(code);
  return code;
}

}  // namespace velmoran::bridge

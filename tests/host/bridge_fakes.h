#pragma once
// Stand-ins for the running application, for the bridge's tests.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/channel.h"
#include "bridge/app_control.h"

namespace velmoran::testing {

class FakeWindow final : public WindowControl {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void minimize() override { log.push_back("minimize"); }
  // Stays false even after minimize(), which shows only in the log.
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return maximized; }
  void maximize() override {
    log.push_back("maximize");
    maximized = true;
  }
  void unmaximize() override {
    log.push_back("unmaximize");
    maximized = false;
  }
  bool is_resizable() const override { return resizable; }
  bool is_maximizable() const override { return maximizable; }
  void close() override { log.push_back("close"); }
  void start_dragging() override { log.push_back("start_dragging"); }
  void hide() override { log.push_back("hide"); }

  bool maximized = false;
  bool resizable = true;
  bool maximizable = true;
  std::vector<std::string> log;

 private:
  std::string label_;
};

// One window "main". Tasks for the main thread run at once unless `queue_main`
// is set, in which case they wait for `run_main_tasks()`.
class FakeApp final : public AppControl {
 public:
  WindowControl* window(std::string_view label) override { return label == main.label() ? &main : nullptr; }
  void run_on_main(std::function<void()> task) override {
    // Runs on the calling thread before returning and without the lock, so a task may call
    // run_on_main again.
    if (!queue_main) return task();
    std::lock_guard lock(mutex);
    tasks.push_back(std::move(task));
  }
  bool request_exit(int code) override {
    exit_codes.push_back(code);
    return true;
  }
  // Hooks are only stored; request_exit does not run them.
  void on_loop_exit(std::function<void(int)> hook) override { exit_hooks.push_back(std::move(hook)); }
  void run_main_tasks() {
    std::vector<std::function<void()>> now;
    {
      // The lock is held just for the swap. A task that queues another therefore does not
      // deadlock, and the new one waits for the next call.
      std::lock_guard lock(mutex);
      now.swap(tasks);
    }
    for (auto& task : now) task();
  }

  FakeWindow main{"main"};
  bool queue_main = false;
  std::mutex mutex;
  std::vector<std::function<void()>> tasks;
  std::vector<int> exit_codes;
  std::vector<std::function<void(int)>> exit_hooks;
};

// Records what would go to the page's callbacks.
class RecordingSink final : public bridge::CallbackSink {
 public:
  struct Payload {
    std::uint32_t callback_id;
    std::string text;
    // True when the payload came through deliver_held.
    bool held;
  };
  void deliver(std::uint32_t callback_id, std::string payload) override {
    std::lock_guard lock(mutex);
    payloads.push_back({callback_id, std::move(payload), false});
  }
  void deliver_held(std::uint32_t callback_id, std::string payload) override {
    std::lock_guard lock(mutex);
    payloads.push_back({callback_id, std::move(payload), true});
  }
  std::mutex mutex;
  std::vector<Payload> payloads;
};

}  // namespace velmoran::testing

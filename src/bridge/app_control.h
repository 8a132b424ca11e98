#pragma once
// What the running application offers to commands: its window, its event loop and
// its resource tables. The shell implements it over GTK; tests use a stand-in.
#include <functional>
#include <string>
#include <string_view>

namespace velmoran {

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual const std::string& label() const = 0;
  // All of these must be called on the main thread.
  virtual void minimize() = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual void close() = 0;
  virtual void start_dragging() = 0;
  virtual void hide() = 0;
};

class AppControl {
 public:
  virtual ~AppControl() = default;
  // The window with this label, or nullptr. Main thread only.
  virtual WindowControl* window(std::string_view label) = 0;
  // Runs the task on the main thread (at once when already there, else queued).
  virtual void run_on_main(std::function<void()> task) = 0;
  // Asks the event loop to end with this code; false when the loop is already gone.
  virtual bool request_exit(int code) = 0;
  // Runs once when the event loop has ended, before the process exits with `code`.
  virtual void on_loop_exit(std::function<void(int code)> hook) = 0;
};

}  // namespace velmoran

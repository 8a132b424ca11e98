#pragma once
// How the window stands for the person at the screen, told to the page so that it
// moves only while someone watches: whether the window has the focus, whether it
// is off the screen (minimized or hidden), and, where the window system says so,
// whether other windows cover it wholly. The web view itself tells the page only
// about minimizing. Reported as a `velmoran-window-activity` DOM event on the
// page's window whose `detail` is {active, minimized, covered}, at every change and
// when a page has loaded; the latest also stays in the page's global
// `velmoranWindowActivity`, for a page part that starts listening later.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

namespace velmoran::shell {

struct WindowActivity {
  bool active = false;
  bool minimized = false;
  // Only where the window system reports it (X11 without a compositor); elsewhere
  // a window shown counts as seen.
  bool covered = false;
  bool operator==(const WindowActivity&) const = default;
};

// The page's script that reports `activity`.
std::string window_activity_script(const WindowActivity& activity);

class WindowActivityReporter {
 public:
  WindowActivityReporter(GtkWindow* window, WebKitWebView* view, std::vector<std::string> local_origins);
  ~WindowActivityReporter();
  WindowActivityReporter(const WindowActivityReporter&) = delete;
  WindowActivityReporter& operator=(const WindowActivityReporter&) = delete;

 private:
  void report();

  GtkWindow* window_;
  WebKitWebView* view_;
  // The window and the view may outlive the reporter, or go before it.
  GWeakRef window_ref_;
  GWeakRef view_ref_;
  std::vector<std::string> local_origins_;
  WindowActivity now_;
  std::optional<WindowActivity> told_;  // what the present page was last told
};

}  // namespace velmoran::shell

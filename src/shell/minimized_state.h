#pragma once
// Whether the window is minimized, as the host knows it. Where the window system
// reports it (X11), its report is the truth. Where it never does (Wayland), a
// minimize the program asked for counts once the window has lost its focus, as
// a compositor that hides the window takes it away, and ends when the window is
// focused again, as when the user brings it back. A compositor that ignores the
// request leaves the window focused, and so not minimized.

namespace velmoran::shell {

class MinimizedState {
 public:
  explicit MinimizedState(bool reported) : reported_(reported) {}

  // The program asked the window system to minimize the window.
  void asked();
  // The window system's report after a change: iconified and focused.
  void changed(bool iconified, bool focused);

  bool minimized() const { return minimized_; }

 private:
  bool reported_;
  bool asked_ = false;
  bool minimized_ = false;
};

}  // namespace velmoran::shell

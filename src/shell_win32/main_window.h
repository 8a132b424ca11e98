#pragma once
// The one window: a Win32 window without the system's title bar that keeps the
// system's shadow and its resizing on the sides and the bottom, with a resize
// band of its own along the top; dark, and #1c1c1c before anything paints. The
// web view fills it below the band.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "WebView2.h"
#include "bridge/app_control.h"
#include "config/config.h"
#include "lib/result.h"
#include "shell_win32/com_callback.h"

namespace velmoran::shell_win32 {

class MainWindow final : public WindowControl {
 public:
  // Creates the window, placed and sized for the monitor it opens on, not shown.
  static Result<std::unique_ptr<MainWindow>> create(const config::WindowConfig& settings);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  HWND handle() const { return window_; }
  // The web view that fills the window from now on.
  void hold_web_view(ICoreWebView2Controller* controller);
  void show();
  // Runs `task` on the window's thread at its next turn; from any thread.
  void post_task(std::function<void()> task);
  // Called once as the window goes.
  void on_destroyed(std::function<void()> hook) { destroyed_ = std::move(hook); }

  // The top band's height in the window's pixels, at its DPI.
  int band_height() const;
  // Where the web view sits: the client area, less the band while it shows.
  RECT web_view_bounds() const;

  const std::string& label() const override { return label_; }
  void minimize() override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  void maximize() override;
  void unmaximize() override;
  bool is_resizable() const override;
  bool is_maximizable() const override;
  void close() override;
  void start_dragging() override;
  void hide() override;

 private:
  MainWindow(const config::WindowConfig& settings);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT frame_size(WPARAM wparam, LPARAM lparam);
  LRESULT hit_test(WPARAM wparam, LPARAM lparam);
  void place();
  void fit_web_view();
  unsigned dpi() const;

  std::string label_;
  config::WindowConfig settings_;
  HWND window_ = nullptr;  // until it goes
  // Where tasks go from any thread: never changed, so read without a lock; once
  // the window is gone, posting there fails and the task is dropped.
  HWND task_target_ = nullptr;
  ComRef<ICoreWebView2Controller> controller_;
  std::function<void()> destroyed_;
};

}  // namespace velmoran::shell_win32

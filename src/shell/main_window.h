#pragma once
// The one window: a frameless GTK window holding the web view that shows the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "lib/built_in_context.h"
#include "shell/app_control.h"
#include "shell/shell_options.h"

namespace velmoran::shell {

class MainWindow final : public WindowControl {
 public:
  MainWindow(const BuiltInContext& context, const ShellOptions& options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  WebKitWebContext* web_context() const { return web_context_; }
  WebKitUserContentManager* content_manager() const { return content_manager_; }

  // Shows the window and starts loading the page.
  void show_and_load(const std::string& url);

  const std::string& label() const override { return label_; }
  void minimize() override;
  bool is_maximized() const override;
  void maximize() override;
  void unmaximize() override;
  bool is_resizable() const override;
  bool is_maximizable() const override;
  void close() override;
  void start_dragging() override;
  void hide() override;

 private:
  void create_web_view(const BuiltInContext& context, const ShellOptions& options);
  void add_resize_bands(GtkOverlay* overlay);
  void follow_armed_drag();

  std::string label_;
  bool maximizable_;
  GtkWindow* window_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  // A move asked for by a press on a drag region, waiting for the pointer to travel.
  bool drag_armed_ = false;
  int drag_from_x_ = 0, drag_from_y_ = 0;
  int press_x_ = 0, press_y_ = 0;  // where the left button last went down, on the screen
};

}  // namespace velmoran::shell

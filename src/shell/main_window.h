#pragma once
// The one window: a frameless GTK window holding the web view that shows the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "context/built_in_context.h"
#include "bridge/app_control.h"
#include "shell/minimized_state.h"
#include "shell/shell_options.h"
#include "shell/window_system.h"

namespace velmoran::shell {

// The per-user folder in which the web view keeps its profile, named after the
// application identifier.
std::filesystem::path profile_folder(const BuiltInContext& context);

class MainWindow final : public WindowControl {
 public:
  MainWindow(const BuiltInContext& context, const ShellOptions& options);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() override { forget_press(); }

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }
  WebKitWebContext* web_context() const { return web_context_; }
  WebKitUserContentManager* content_manager() const { return content_manager_; }

  // Shows the window and starts loading the page.
  void show_and_load(const std::string& url);
  // Brings the window to the front for a later launch, with the launch's token
  // (empty when it had none) so that the desktop lets it come forward.
  void present(const std::string& token);

  const std::string& label() const override { return label_; }
  void minimize() override;
  // Also where the window system never says so.
  bool is_minimized() const override { return minimized_.minimized(); }
  bool is_maximized() const override;
  void maximize() override;
  void unmaximize() override;
  bool is_resizable() const override;
  bool is_maximizable() const override;
  void close() override;
  void start_dragging() override;
  void hide() override;

 private:
  void place(const config::WindowConfig& settings);
  void follow_window_state();
  void create_web_view(const BuiltInContext& context, const ShellOptions& options);
  void add_resize_bands(GtkOverlay* overlay);
  void follow_armed_drag();
  void begin_move_from_press();
  void forget_press();

  std::string label_;
  bool maximizable_;
  WindowSystemTraits window_system_;
  MinimizedState minimized_;
  GtkWindow* window_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  // The left press last made in the web view, while the button is down, and
  // whether a drag region asked to move the window from it.
  GdkEvent* drag_press_ = nullptr;
  bool drag_armed_ = false;
};

}  // namespace velmoran::shell

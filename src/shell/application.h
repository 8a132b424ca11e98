#pragma once
// The application: its components, the one window and the GTK event loop.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge/command.h"
#include "bridge/loop_exit.h"
#include "shell/web_view_bridge.h"
#include "lib/builder.h"
#include "context/built_in_context.h"
#include "lib/result.h"
#include "bridge/app_control.h"
#include "shell/file_drop.h"
#include "shell/main_window.h"
#include "shell/navigation_guard.h"
#include "shell/web_process_watch.h"
#include "shell/window_activity.h"
#include "shell/shell_options.h"

namespace velmoran::shell {

class Application final : public AppControl {
 public:
  // Initialises the components in registration order; an error names the failure.
  static Result<std::unique_ptr<Application>> build(AppBuilder builder, BuiltInContext context,
                                                    ShellOptions options);

  // Creates the window and runs the event loop until exit is requested; the
  // loop's exit code.
  int run();

  const BuiltInContext& context() const { return context_; }
  MainWindow* main_window() const { return window_.get(); }

  WindowControl* window(std::string_view label) override;
  void run_on_main(std::function<void()> task) override;
  bool request_exit(int code) override;
  void on_loop_exit(std::function<void(int)> hook) override;

 private:
  Application(AppBuilder builder, BuiltInContext context, ShellOptions options);
  Result<void> set_up();
  void register_commands();
  void attach_bridge();
  void connect_automation();
  void add_document_start_script();
  void keep_page_in_place();

  AppBuilder builder_;
  BuiltInContext context_;
  ShellOptions options_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<NavigationGuard> navigation_guard_;
  std::unique_ptr<FileDropTarget> file_drop_;
  std::unique_ptr<WindowActivityReporter> window_activity_;
  std::unique_ptr<WebProcessWatch> web_process_watch_;
  bridge::CommandRegistry commands_;
  std::unique_ptr<bridge::WebViewBridge> bridge_;
  bridge::LoopExit loop_exit_;
};

}  // namespace velmoran::shell

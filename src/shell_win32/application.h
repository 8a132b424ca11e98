#pragma once
// The running program on Windows: its commands, the one window with its web view,
// and the message loop.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge/app_control.h"
#include "bridge/command.h"
#include "bridge/loop_exit.h"
#include "context/built_in_context.h"
#include "lib/builder.h"
#include "lib/result.h"
#include "shell_win32/main_window.h"
#include "shell_win32/web_message_bridge.h"
#include "shell_win32/web_view_environment.h"

namespace velmoran::shell_win32 {

class Application final : public AppControl {
 public:
  Application(AppBuilder builder, BuiltInContext context);

  // The set-up at the loop's start (fail-fast with "Failed to setup app: " when it
  // fails), then the loop until exit is asked for; the loop's exit code.
  int run();

  WindowControl* window(std::string_view label) override;
  void run_on_main(std::function<void()> task) override;
  bool request_exit(int code) override;
  void on_loop_exit(std::function<void(int)> hook) override;

 private:
  Result<void> set_up();
  void register_commands();
  void later(std::function<void()> task);
  void give_up();

  AppBuilder builder_;
  BuiltInContext context_;
  DWORD main_thread_ = ::GetCurrentThreadId();
  bridge::CommandRegistry commands_;
  std::shared_ptr<WebViewEnvironment> environment_;
  std::unique_ptr<MainWindow> window_;
  ComRef<ICoreWebView2Controller> controller_;
  ComRef<ICoreWebView2> view_;
  std::unique_ptr<WebMessageBridge> bridge_;
  bridge::LoopExit loop_exit_;
};

}  // namespace velmoran::shell_win32

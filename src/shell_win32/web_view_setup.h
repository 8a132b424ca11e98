#pragma once
// Everything the web view gets before its first navigation, in this order: its
// settings, the application scheme, the navigation guard, the edit-only menu,
// the watch on its processes and the bridge with its script; then the start
// document.
#include <functional>
#include <memory>
#include <string>

#include "WebView2.h"
#include "bridge/command.h"
#include "context/built_in_context.h"
#include "lib/result.h"
#include "shell_win32/posted_outbox.h"
#include "shell_win32/web_message_bridge.h"

namespace velmoran::shell_win32 {

struct WebViewParts {
  const BuiltInContext& context;
  const bridge::CommandRegistry& commands;
  AppControl& app;
  bridge::ResourceTables& resources;
  LaterOnMain later;
  // Tells the user that the page cannot be shown and ends the program.
  std::function<void()> give_up;
  // Hands a checked web address to the default browser.
  std::function<void(const std::string&)> open_in_browser;
};

Result<std::unique_ptr<WebMessageBridge>> set_up_web_view(ICoreWebView2* view, ICoreWebView2Environment* environment,
                                                          const WebViewParts& parts);

}  // namespace velmoran::shell_win32

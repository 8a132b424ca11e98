#pragma once
// Connects one web view to the bridge: the host's scripts before the page's own,
// the message handler in the host's own script world, and the dispatcher.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "acl/permission_tables.h"
#include "bridge/command.h"
#include "bridge/dispatcher.h"
#include "shell/page_outbox.h"

namespace velmoran::bridge {

struct WebViewBridgeSettings {
  std::string window_label;   // "main"
  std::string webview_label;  // "main"
  // Origins whose pages get the bridge ("velmoran://localhost").
  std::vector<std::string> local_origins;
  // The test executable's extra hooks: the page's callback count and calls with a
  // key of the test's choosing. Never set in the shipped program.
  bool test_hooks = false;
  // The round-trip benchmark's peer: a bare echo handler in the page's own world.
  // Never set in the shipped program.
  bool bare_echo = false;
};

class WebViewBridge {
 public:
  // Installs everything into `content` before the page loads. Main thread.
  WebViewBridge(WebKitWebView* view, WebKitUserContentManager* content, const CommandRegistry& commands,
                const acl::PermissionTables& permissions, AppControl& app, ResourceTables& resources,
                WebViewBridgeSettings settings);
  ~WebViewBridge();
  WebViewBridge(const WebViewBridge&) = delete;
  WebViewBridge& operator=(const WebViewBridge&) = delete;

  // The script world in which the host's own script runs.
  static constexpr const char* kWorld = "velmoran-bridge";
  static constexpr const char* kHandler = "velmoranBridge";
  static constexpr const char* kBareEcho = "velmoranBareEcho";

 private:
  static gboolean on_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  void receive(JSCValue* value, WebKitScriptMessageReply* reply);
  Caller caller() const;
  void install_scripts(const std::string& key);
  void add_bare_echo();

  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  WebViewBridgeSettings settings_;
  std::shared_ptr<PageOutbox> outbox_;
  std::unique_ptr<Dispatcher> dispatcher_;
  gulong handler_id_ = 0;
  gulong echo_id_ = 0;
  gulong load_id_ = 0;
};

}  // namespace velmoran::bridge

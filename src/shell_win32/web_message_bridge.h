#pragma once
// Connects the web view to the bridge over its message channel: the host's
// script before any page script, messages taken only from the application's own
// pages, and the dispatcher that runs them.
#include <memory>
#include <string>
#include <vector>

#include "WebView2.h"
#include "acl/permission_tables.h"
#include "bridge/command.h"
#include "bridge/dispatcher.h"
#include "shell_win32/posted_outbox.h"

namespace velmoran::shell_win32 {

struct WebMessageBridgeSettings {
  std::string window_label;  // "main", also the web view's label
  // Origins whose messages reach the bridge ("velmoran://localhost").
  std::vector<std::string> local_origins;
};

class WebMessageBridge {
 public:
  WebMessageBridge(ICoreWebView2* view, const bridge::CommandRegistry& commands,
                   const acl::PermissionTables& permissions, AppControl& app, bridge::ResourceTables& resources,
                   WebMessageBridgeSettings settings, LaterOnMain later);
  WebMessageBridge(const WebMessageBridge&) = delete;
  WebMessageBridge& operator=(const WebMessageBridge&) = delete;

  // Adds the host's script to every document and starts taking messages; before
  // the first navigation.
  HRESULT attach();

  // One message as the view reports it.
  void receive(ICoreWebView2WebMessageReceivedEventArgs* args);

  // The script the top frame of every document gets first: the handler over the
  // message channel, the host's script holding `key`, the page's end, and the
  // relay of dropped files.
  static std::string host_script(const std::string& key, const std::string& window_label);

 private:
  void report_drop(ICoreWebView2WebMessageReceivedEventArgs* args, std::string_view position);
  void take(std::uint64_t message_id, std::string_view message, const std::string& source);

  ComRef<ICoreWebView2> view_;
  WebMessageBridgeSettings settings_;
  std::string key_;
  std::shared_ptr<PostedOutbox> outbox_;
  std::unique_ptr<bridge::Dispatcher> dispatcher_;
};

}  // namespace velmoran::shell_win32

#include "shell/web_view_bridge.h"

#include <string_view>

#include "bridge/bridge_key.h"
#include "bridge/bridge_message.h"
#include "bridge/page_origin.h"
#include "bridge/world_scripts.h"
#include "lib/whole_number.h"

namespace velmoran::bridge {
namespace {

std::string js_string(JSCValue* value) {
  char* text = jsc_value_to_string(value);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// The call's reference to its reply, let go of exactly once: answered, or
// abandoned when the call ends unanswered.
class PendingReply {
 public:
  PendingReply(std::shared_ptr<PageOutbox> outbox, WebKitScriptMessageReply* reply, JSCContext* context)
      : outbox_(std::move(outbox)), reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    if (reply_) outbox_->abandon(reply_, context_);
  }
  void answer(std::string text) {
    outbox_->answer(reply_, context_, std::move(text));
    reply_ = nullptr;
  }

 private:
  std::shared_ptr<PageOutbox> outbox_;
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

WebViewBridge::WebViewBridge(WebKitWebView* view, WebKitUserContentManager* content, const CommandRegistry& commands,
                             const acl::PermissionTables& permissions, AppControl& app, ResourceTables& resources,
                             WebViewBridgeSettings settings)
    : view_(view), content_(content), settings_(std::move(settings)) {
  outbox_ = std::make_shared<PageOutbox>(view, kWorld);
  std::string key = make_bridge_key();
  install_scripts(key);
  dispatcher_ = std::make_unique<Dispatcher>(commands, permissions, std::move(key), &app, &resources, outbox_);
  // Only the host's own script world can post to this handler: the page's world,
  // other origins and frames never see it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler, kWorld);
  handler_id_ = g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                                 G_CALLBACK(on_message), this);
  load_id_ = g_signal_connect(view_, "load-changed",
                              G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                                if (event == WEBKIT_LOAD_COMMITTED)
                                  static_cast<WebViewBridge*>(self)->outbox_->drop_held();
                              }),
                              this);
  if (settings_.bare_echo) add_bare_echo();
  resources.window(settings_.window_label);
  resources.webview(settings_.webview_label);
}

// Test executable only: a bare script-message round trip in the page's own world,
// the peer against which the bridge's own round trip is measured.
void WebViewBridge::add_bare_echo() {
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBareEcho, nullptr);
  echo_id_ = g_signal_connect(
      content_, (std::string("script-message-with-reply-received::") + kBareEcho).c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
        webkit_script_message_reply_return_value(reply, value);
        return TRUE;
      }),
      nullptr);
}

WebViewBridge::~WebViewBridge() {
  if (echo_id_) {
    g_signal_handler_disconnect(content_, echo_id_);
    webkit_user_content_manager_unregister_script_message_handler(content_, kBareEcho);
  }
  if (handler_id_) g_signal_handler_disconnect(content_, handler_id_);
  if (load_id_) g_signal_handler_disconnect(view_, load_id_);
  webkit_user_content_manager_unregister_script_message_handler_in_world(content_, kHandler, kWorld);
}

void WebViewBridge::install_scripts(const std::string& key) {
  // Only the top frame of the host's own pages gets the bridge.
  std::vector<std::string> patterns;
  for (const std::string& origin : settings_.local_origins) patterns.push_back(origin + "/*");
  std::vector<const char*> allow;
  for (const std::string& pattern : patterns) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  const auto [host, page] = world_scripts(key, settings_.window_label,
                                          std::string("window.webkit.messageHandlers.") + kHandler,
                                          settings_.test_hooks);

  // The host's world first, so it listens before the page's world can send.
  WebKitUserScript* host_script =
      webkit_user_script_new_for_world(host.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, allow.data(), nullptr);
  WebKitUserScript* page_script =
      webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(), nullptr);
  webkit_user_content_manager_add_script(content_, host_script);
  webkit_user_content_manager_add_script(content_, page_script);
  webkit_user_script_unref(host_script);
  webkit_user_script_unref(page_script);
}

Caller WebViewBridge::caller() const {
  // Who calls is what the host knows of its web view, never what a message says.
  const char* uri = webkit_web_view_get_uri(view_);
  Caller caller;
  caller.window_label = settings_.window_label;
  caller.webview_label = settings_.webview_label;
  caller.page_url = uri ? uri : "";
  caller.local = is_local_page(caller.page_url, settings_.local_origins);
  return caller;
}

gboolean WebViewBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer self) {
  static_cast<WebViewBridge*>(self)->receive(value, reply);
  return TRUE;
}

void WebViewBridge::receive(JSCValue* value, WebKitScriptMessageReply* reply) {
  // A message is one text: the key, a kind ("c" a call, "f" a fetch), the payload.
  // Anything else is dropped unanswered.
  if (!jsc_value_is_string(value)) return;
  const std::string text = js_string(value);
  const std::optional<BridgeMessage> message = parse_bridge_message(text);
  if (!message) return;
  const auto [key, kind, payload] = *message;
  auto pending = std::make_shared<PendingReply>(outbox_, reply, jsc_value_get_context(value));

  if (kind == 'c') {
    dispatcher_->dispatch(key, payload, caller(),
                          Reply([pending](Reply::Answer answer) { pending->answer(answer_text(answer)); }));
  } else if (kind == 'f' && dispatcher_->key_matches(key)) {
    // The bridge's own request for a held channel payload: no permission check.
    if (auto id = whole_number<std::uint32_t>(payload))
      if (auto held = outbox_->take_held(*id)) pending->answer(std::move(*held));
  }
}

}  // namespace velmoran::bridge

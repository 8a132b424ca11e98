#include "shell_win32/web_message_bridge.h"

#include <iostream>
#include <string_view>

#include "bridge/bridge_key.h"
#include "bridge/bridge_message.h"
#include "bridge/bridge_scripts.h"
#include "bridge/page_origin.h"
#include "bridge/world_scripts.h"
#include "lib/whole_number.h"
#include "platform/wide_text.win32.h"
#include "shell_win32/com_text.h"
#include "shell_win32/dropped_files.h"

namespace velmoran::shell_win32 {
namespace {

// The call's answer, sent exactly once: answered, or, when the call ends without
// one, an empty answer that settles the page's promise all the same.
class PendingAnswer {
 public:
  PendingAnswer(std::shared_ptr<PostedOutbox> outbox, std::uint64_t id) : outbox_(std::move(outbox)), id_(id) {}
  ~PendingAnswer() {
    if (!sent_) outbox_->answer(id_, {});
  }
  void send(std::string text) {
    sent_ = true;
    outbox_->answer(id_, std::move(text));
  }

 private:
  std::shared_ptr<PostedOutbox> outbox_;
  std::uint64_t id_;
  bool sent_ = false;
};

}  // namespace

WebMessageBridge::WebMessageBridge(ICoreWebView2* view, const bridge::CommandRegistry& commands,
                                   const acl::PermissionTables& permissions, AppControl& app,
                                   bridge::ResourceTables& resources, WebMessageBridgeSettings settings,
                                   LaterOnMain later)
    : view_(view), settings_(std::move(settings)), key_(bridge::make_bridge_key()) {
  view->AddRef();
  outbox_ = std::make_shared<PostedOutbox>(view, std::move(later));
  dispatcher_ = std::make_unique<bridge::Dispatcher>(commands, permissions, key_, &app, &resources, outbox_);
  resources.window(settings_.window_label);
  resources.webview(settings_.window_label);
}

std::string WebMessageBridge::host_script(const std::string& key, const std::string& window_label) {
  namespace scripts = bridge::scripts;
  const bridge::WorldScripts worlds = bridge::world_scripts(key, window_label, "__velmoranPort", false);
  // The view runs it in every frame: only the top frame gets the bridge.
  return std::string("(() => {\nif (window !== window.top) return;\n") + scripts::web_message_port + "\n" +
         worlds.host + "\n" + worlds.page + "\n" + scripts::file_drop_relay + "\n})();\n";
}

HRESULT WebMessageBridge::attach() {
  const std::wstring script = platform::widen(host_script(key_, settings_.window_label));
  auto* added = make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [](HRESULT result, LPCWSTR) {
        if (FAILED(result)) std::cerr << "velmoran: the web view did not take the bridge's script\n";
        return S_OK;
      });
  HRESULT result = view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), added);
  added->Release();
  if (FAILED(result)) return result;
  auto* messages = make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        receive(args);
        return S_OK;
      });
  EventRegistrationToken token{};
  result = view_->add_WebMessageReceived(messages, &token);
  messages->Release();
  if (FAILED(result)) return result;
  // A new document will never fetch what the last one was sent.
  auto* loading = make_callback<ICoreWebView2ContentLoadingEventHandler>(
      IID_ICoreWebView2ContentLoadingEventHandler,
      [outbox = outbox_](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        outbox->drop_held();
        return S_OK;
      });
  result = view_->add_ContentLoading(loading, &token);
  loading->Release();
  return result;
}

void WebMessageBridge::receive(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only the application's own pages reach the bridge: the sender is what the
  // view says, never what the message says. The view reports here only what the
  // top frame sends; a frame's messages go to that frame's own event.
  LPWSTR source = nullptr;
  if (FAILED(args->get_Source(&source))) return;
  const std::string page = take_text(source);
  if (!bridge::is_local_page(page, settings_.local_origins)) return;
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) return;
  const std::string message = take_text(text);
  if (message.starts_with(kDropMessage)) return report_drop(args, std::string_view(message).substr(kDropMessage.size()));
  // "N:" and the bridge's message; anything else is dropped unanswered.
  const std::size_t colon = message.find(':');
  if (colon == std::string::npos) return;
  const auto id = whole_number<std::uint64_t>(std::string_view(message).substr(0, colon));
  if (!id) return;
  take(*id, std::string_view(message).substr(colon + 1), page);
}

// The paths go only to the application's own page, which sent the drop.
void WebMessageBridge::report_drop(ICoreWebView2WebMessageReceivedEventArgs* args, std::string_view position) {
  const std::string script = dropped_files_script(position, attached_file_paths(args));
  if (script.empty()) return;
  auto* done = make_callback<ICoreWebView2ExecuteScriptCompletedHandler>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
  view_->ExecuteScript(platform::widen(script).c_str(), done);
  done->Release();
}

void WebMessageBridge::take(std::uint64_t message_id, std::string_view text, const std::string& source) {
  auto pending = std::make_shared<PendingAnswer>(outbox_, message_id);
  const std::optional<bridge::BridgeMessage> message = bridge::parse_bridge_message(text);
  if (!message) return;
  if (message->kind == 'c') {
    const bridge::Caller caller{settings_.window_label, settings_.window_label, source, true};
    dispatcher_->dispatch(message->key, message->payload, caller, bridge::Reply([pending](bridge::Reply::Answer answer) {
                            pending->send(bridge::answer_text(answer));
                          }));
  } else if (message->kind == 'f' && dispatcher_->key_matches(message->key)) {
    // The bridge's own request for a held channel payload: no permission check.
    if (auto fetch = whole_number<std::uint32_t>(message->payload))
      if (auto held = outbox_->take_held(*fetch)) pending->send(std::move(*held));
  }
}

}  // namespace velmoran::shell_win32

#pragma once
// Everything the host sends to one web view's page: answers to calls and
// payloads for the page's callbacks. Filled from any thread, emptied on the main
// thread in the order it was filled, so a call's channel messages reach the page
// before the call's own answer.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/channel.h"
#include "bridge/held_payloads.h"

namespace velmoran::bridge {

class PageOutbox final : public CallbackSink, public std::enable_shared_from_this<PageOutbox> {
 public:
  // Made on the main thread. `world` is the host's script world in the page.
  PageOutbox(WebKitWebView* view, std::string world);
  ~PageOutbox() override;

  void deliver(std::uint32_t callback_id, std::string payload) override;
  void deliver_held(std::uint32_t callback_id, std::string payload) override;

  // Answers a call; takes over the references to `reply` and `context`.
  void answer(WebKitScriptMessageReply* reply, JSCContext* context, std::string text);
  // Lets go of a call that is never answered.
  void abandon(WebKitScriptMessageReply* reply, JSCContext* context);

  // A held payload, removed as the page fetches it.
  std::optional<std::string> take_held(std::uint32_t fetch_id);
  // Drops every held payload: a new page will never fetch the old one's.
  void drop_held();

 private:
  enum class Kind { payload, held, answer, abandon };
  struct Item {
    Kind kind;
    std::uint32_t callback_id = 0;
    std::uint32_t fetch_id = 0;
    std::string text;
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
  };

  void push(Item item);
  void flush();
  void send_payloads(WebKitWebView* view, const std::vector<Item>& items, std::size_t first, std::size_t last);
  static void finish_reply(WebKitWebView* view, Item& item);

  GWeakRef view_;
  std::string world_;
  std::thread::id main_thread_;
  std::mutex mutex_;
  std::vector<Item> items_;
  bool scheduled_ = false;
  HeldPayloads held_;
};

}  // namespace velmoran::bridge

#pragma once
// Everything the host sends to the page over the web view's message channel:
// answers to calls and payloads for the page's callbacks. Filled from any thread,
// sent later on the main thread in the order it was filled, so a call's channel
// messages reach the page before the call's own answer.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "WebView2.h"
#include "bridge/channel.h"
#include "bridge/held_payloads.h"
#include "shell_win32/com_callback.h"

namespace velmoran::shell_win32 {

// Queues a task for the main thread's next turn, never running it at once.
using LaterOnMain = std::function<void(std::function<void()>)>;

class PostedOutbox final : public bridge::CallbackSink, public std::enable_shared_from_this<PostedOutbox> {
 public:
  PostedOutbox(ICoreWebView2* view, LaterOnMain later);

  void deliver(std::uint32_t callback_id, std::string payload) override;
  void deliver_held(std::uint32_t callback_id, std::string payload) override;

  // The answer to the page's message `message_id`; an empty text tells the page
  // that the call ended unanswered.
  void answer(std::uint64_t message_id, std::string text);

  std::optional<std::string> take_held(std::uint32_t fetch_id);
  // A new page will never fetch the old one's payloads.
  void drop_held();

 private:
  struct Item {
    enum class Kind { payload, held, answer } kind;
    std::uint64_t id = 0;  // the callback's, or the answered message's
    std::uint32_t fetch_id = 0;
    std::string text;
  };

  void push(Item item);
  void flush();
  void post(const std::string& text);

  ComRef<ICoreWebView2> view_;
  LaterOnMain later_;
  std::mutex mutex_;
  std::vector<Item> items_;
  bool scheduled_ = false;
  bridge::HeldPayloads held_;
};

}  // namespace velmoran::shell_win32

/*
 * Collects messages in a queue and sends them in batches. push asks `later_` for a flush if none
 * is pending; flush swaps the queue out and posts it in order, joining neighbouring payloads into
 * one message. A held payload stays in `held_` while its fetch id travels, until take_held
 * collects it. The object must be owned by a shared_ptr, because push calls shared_from_this.
 */
#include "shell_win32/posted_outbox.h"

#include "platform/wide_text.win32.h"

namespace velmoran::shell_win32 {
namespace {

// "aN:" and the answer.
std::string answer_message(std::uint64_t id, const std::string& answer) {
  // Id 7 with the text "ok" gives "a7:ok"; an empty answer gives "a7:".
  std::string text(1, 'a');
  text += std::to_string(id);
  text += ':';
  text += answer;
  return text;
}

}  // namespace

PostedOutbox::PostedOutbox(ICoreWebView2* view, LaterOnMain later) : view_(view), later_(std::move(later)) {
  view->AddRef();
}

void PostedOutbox::deliver(std::uint32_t callback_id, std::string payload) {
  push(Item{Item::Kind::payload, callback_id, 0, std::move(payload)});
}

void PostedOutbox::deliver_held(std::uint32_t callback_id, std::string payload) {
  const std::uint32_t fetch_id = held_.hold(std::move(payload));
  push(Item{Item::Kind::held, callback_id, fetch_id, {}});
}

void PostedOutbox::answer(std::uint64_t message_id, std::string text) {
  push(Item{Item::Kind::answer, message_id, 0, std::move(text)});
}

std::optional<std::string> PostedOutbox::take_held(std::uint32_t fetch_id) { return held_.take(fetch_id); }

void PostedOutbox::drop_held() { held_.clear(); }

void PostedOutbox::push(Item item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  if (scheduled_) return;
  scheduled_ = true;
  // Called with the mutex held, so `later_` must not run the task at once: flush would lock the
  // same mutex again.
  later_([self = shared_from_this()] { self->flush(); });
}

void PostedOutbox::flush() {
  std::vector<Item> items;
  {
    std::lock_guard lock(mutex_);
    items.swap(items_);
    // Cleared under the same lock as the swap, so an item pushed from here on schedules its own
    // flush.
    scheduled_ = false;
  }
  // A run of payloads goes over as one message: "d" and [batch, held].
  bridge::PayloadRun run;
  const auto send_run = [&] {
    if (run.empty()) return;
    post("d[" + run.batch_text() + "," + run.held_text() + "]");
    run.clear();
  };
  for (const Item& item : items) {
    switch (item.kind) {
      case Item::Kind::payload:
        run.add_payload(item.id, item.text);
        break;
      case Item::Kind::held:
        run.add_held(item.id, item.fetch_id);
        break;
      case Item::Kind::answer:
        // Sends the payloads gathered so far first: payload, payload, answer becomes one "d"
        // message, then one "a" message.
        send_run();
        post(answer_message(item.id, item.text));
        break;
    }
  }
  send_run();
}

void PostedOutbox::post(const std::string& text) {
  view_->PostWebMessageAsString(platform::widen(text).c_str());
}

}  // namespace velmoran::shell_win32

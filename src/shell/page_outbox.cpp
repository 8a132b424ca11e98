/*
 * Queues what the host sends to the page and empties the queue from the GLib main loop.
 * Deliveries, answers and abandoned calls all go through push, which schedules a single flush for
 * whatever gathers before it runs. The flush joins neighbouring payloads into one script and
 * finishes replies between them, so queue order holds. The view is held weakly, so the outbox may
 * outlive it.
 */
#include "shell/page_outbox.h"


namespace velmoran::bridge {

PageOutbox::PageOutbox(WebKitWebView* view, std::string world)
    : world_(std::move(world)), main_thread_(std::this_thread::get_id()) {
  g_weak_ref_init(&view_, view);
}

PageOutbox::~PageOutbox() { g_weak_ref_clear(&view_); }

void PageOutbox::deliver(std::uint32_t callback_id, std::string payload) {
  push(Item{Kind::payload, callback_id, 0, std::move(payload)});
}

void PageOutbox::deliver_held(std::uint32_t callback_id, std::string payload) {
  // Stored before the item is queued, so the payload is already there when the page learns its
  // fetch id.
  const std::uint32_t fetch_id = held_.hold(std::move(payload));
  push(Item{Kind::held, callback_id, fetch_id, {}});
}

std::optional<std::string> PageOutbox::take_held(std::uint32_t fetch_id) { return held_.take(fetch_id); }

void PageOutbox::drop_held() { held_.clear(); }

void PageOutbox::answer(WebKitScriptMessageReply* reply, JSCContext* context, std::string text) {
  Item item{Kind::answer, 0, 0, std::move(text), reply, context};
  if (std::this_thread::get_id() == main_thread_) {
    std::unique_lock lock(mutex_);
    if (items_.empty()) {
      // Nothing waits before it: answer at once rather than on the next turn.
      lock.unlock();
      GObject* view = static_cast<GObject*>(g_weak_ref_get(&view_));
      finish_reply(WEBKIT_WEB_VIEW(view), item);
      if (view) g_object_unref(view);
      return;
    }
  }
  push(std::move(item));
}

void PageOutbox::abandon(WebKitScriptMessageReply* reply, JSCContext* context) {
  push(Item{Kind::abandon, 0, 0, {}, reply, context});
}

void PageOutbox::push(Item item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  if (scheduled_) return;
  scheduled_ = true;
  // The idle source owns a shared pointer, so the outbox lives until the flush has run, even if
  // every other owner lets go first.
  auto* self = new std::shared_ptr<PageOutbox>(shared_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::shared_ptr<PageOutbox>*>(data))->flush();
        return G_SOURCE_REMOVE;
      },
      self, [](gpointer data) { delete static_cast<std::shared_ptr<PageOutbox>*>(data); });
}

void PageOutbox::flush() {
  std::vector<Item> items;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock lets the page calls below run without the mutex. Clearing the flag
    // in the same step means a push after this point schedules its own flush.
    items.swap(items_);
    scheduled_ = false;
  }
  GObject* object = static_cast<GObject*>(g_weak_ref_get(&view_));
  WebKitWebView* view = object ? WEBKIT_WEB_VIEW(object) : nullptr;
  std::size_t run_start = 0;
  // Runs one step past the end to send a trailing run. With payload, held, answer, payload: at 2
  // it sends items 0 and 1, then the answer; at 4 it sends item 3.
  for (std::size_t i = 0; i <= items.size(); ++i) {
    const bool payload = i < items.size() && (items[i].kind == Kind::payload || items[i].kind == Kind::held);
    if (payload) continue;
    if (run_start < i) send_payloads(view, items, run_start, i);
    run_start = i + 1;
    if (i < items.size()) finish_reply(view, items[i]);
  }
  if (object) g_object_unref(object);
}

void PageOutbox::send_payloads(WebKitWebView* view, const std::vector<Item>& items, std::size_t first,
                               std::size_t last) {
  // With the view gone the run is dropped, while flush still releases the replies around it.
  if (!view) return;
  PayloadRun run;
  for (std::size_t i = first; i < last; ++i) {
    const Item& item = items[i];
    if (item.kind == Kind::payload)
      run.add_payload(item.callback_id, item.text);
    else
      run.add_held(item.callback_id, item.fetch_id);
  }
  const std::string script = "__velmoranDeliver(" + run.batch_text() + "," + run.held_text() + ")";
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), world_.c_str(),
                                      nullptr, nullptr, nullptr, nullptr);
}

// Sends a value only for an answer with a live view. Either way it releases both references, so it
// must run once per item.
void PageOutbox::finish_reply(WebKitWebView* view, Item& item) {
  if (item.kind == Kind::answer && view) {
    JSCValue* value = jsc_value_new_string(item.context, item.text.c_str());
    webkit_script_message_reply_return_value(item.reply, value);
    g_object_unref(value);
  }
  webkit_script_message_reply_unref(item.reply);
  g_object_unref(item.context);
}

}  // namespace velmoran::bridge

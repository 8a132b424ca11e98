/*
 * Numbers each message and wraps it in an envelope for the page's callback; destruction sends the
 * closing envelope with the final count.
 */
#include "bridge/channel.h"

#include <charconv>

namespace velmoran::bridge {

std::optional<std::uint32_t> parse_channel_reference(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (!text.starts_with(kChannelMarker)) return std::nullopt;
  const char* first = text.data() + kChannelMarker.size();
  const char* last = text.data() + text.size();
  if (first == last || *first == '+' || *first == '-') return std::nullopt;
  std::uint32_t id = 0;
  auto [end, error] = std::from_chars(first, last, id);
  // The whole rest must be digits that fit 32 bits: "12x" and "4294967296" are both refused.
  if (error != std::errc() || end != last) return std::nullopt;
  return id;
}

Channel::Channel(std::uint32_t callback_id, std::shared_ptr<CallbackSink> sink)
    : callback_id_(callback_id), sink_(std::move(sink)) {}

Channel::~Channel() {
  if (!sink_) return;
  Json end = Json::object();
  // After two messages, numbered 0 and 1, this is 2, so the page can tell whether one is still
  // due.
  end["index"] = next_index_.load();
  end["end"] = true;
  sink_->deliver(callback_id_, to_text(end));
}

void Channel::send(const Json& message) {
  std::string text = to_text(message);
  const std::uint64_t index = next_index_.fetch_add(1);
  std::string payload = R"({"index":)" + std::to_string(index) + R"(,"message":)" + text + "}";
  if (!sink_) return;
  // The limit applies to the message's own text, without the envelope: 8191 bytes still go
  // directly.
  if (text.size() > kDirectMessageLimit)
    sink_->deliver_held(callback_id_, std::move(payload));
  else
    sink_->deliver(callback_id_, std::move(payload));
}

}  // namespace velmoran::bridge

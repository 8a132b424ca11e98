#pragma once
// The host's end of a page `HostChannel`: ordered messages streamed to the page
// during one long call.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json.h"

namespace velmoran::bridge {

// Where payloads for the page's callbacks go (the web view, or a test's recorder).
// Both may be called from any thread.
class CallbackSink {
 public:
  virtual ~CallbackSink() = default;
  // Hands the payload (JSON text) to the page's callback `callback_id`.
  virtual void deliver(std::uint32_t callback_id, std::string payload) = 0;
  // The same for a payload too long to hand over directly: the host keeps it and
  // the page fetches it with a request of its own.
  virtual void deliver_held(std::uint32_t callback_id, std::string payload) = 0;
};

// A channel travels inside an argument object as this marker and its callback id.
inline constexpr std::string_view kChannelMarker = "__HOST_CHANNEL__:";
// Messages whose JSON text is longer than this are held and fetched by the page.
inline constexpr std::size_t kDirectMessageLimit = 8191;

// The callback id in a channel's reference text, or nullopt when `value` is none.
std::optional<std::uint32_t> parse_channel_reference(const Json& value);

class Channel {
 public:
  Channel(std::uint32_t callback_id, std::shared_ptr<CallbackSink> sink);
  // The end envelope: {"index": messages sent, "end": true}.
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Sends {"index": i, "message": message}; i is taken from an atomic counter, so
  // messages sent from several threads get distinct, gapless indices.
  void send(const Json& message);

  std::uint32_t callback_id() const { return callback_id_; }

 private:
  std::uint32_t callback_id_;
  std::shared_ptr<CallbackSink> sink_;
  std::atomic<std::uint64_t> next_index_{0};
};

}  // namespace velmoran::bridge

#pragma once
// What an outbox to the page keeps between filling and sending: payloads too large
// to send with their notice, held until the page fetches them, and a run of
// callback payloads written as the page's one delivery.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmoran::bridge {

// Payloads waiting for the page to fetch them, each under a fresh unguessable id.
// Safe from any thread.
class HeldPayloads {
 public:
  // Keeps the payload and returns the id the page fetches it by.
  std::uint32_t hold(std::string payload);
  // The payload, removed as the page fetches it.
  std::optional<std::string> take(std::uint32_t fetch_id);
  void clear();

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::string> held_;
};

// A run of deliveries that goes to the page as one: a batch of
// [callbackId, payload] pairs and a list of [callbackId, fetchId] notices.
class PayloadRun {
 public:
  void add_payload(std::uint64_t callback_id, const std::string& payload);
  void add_held(std::uint64_t callback_id, std::uint32_t fetch_id);
  bool empty() const { return batch_.empty() && held_.empty(); }
  // The batch as one JSON string, so the page parses it once; "" when there is none.
  std::string batch_text() const;
  // The notices as a JSON array.
  std::string held_text() const;
  void clear();

 private:
  std::string batch_;
  std::string held_;
};

}  // namespace velmoran::bridge

/*
 * Keeps payloads under random ids until each is taken once, and builds the comma-joined texts of
 * one delivery run. The store locks its mutex in each method; the run has no lock, so its user
 * must keep threads apart.
 */
#include "bridge/held_payloads.h"

#include "lib/json.h"
#include "platform/random_source.h"

namespace velmoran::bridge {

std::uint32_t HeldPayloads::hold(std::string payload) {
  std::lock_guard lock(mutex_);
  std::uint32_t fetch_id;
  // Draws again while the id is in use, since emplace would keep the old payload and lose this
  // one.
  do fetch_id = platform::random_u32();
  while (held_.contains(fetch_id));
  held_.emplace(fetch_id, std::move(payload));
  return fetch_id;
}

std::optional<std::string> HeldPayloads::take(std::uint32_t fetch_id) {
  std::lock_guard lock(mutex_);
  auto it = held_.find(fetch_id);
  if (it == held_.end()) return std::nullopt;
  std::string payload = std::move(it->second);
  held_.erase(it);
  return payload;
}

void HeldPayloads::clear() {
  std::lock_guard lock(mutex_);
  held_.clear();
}

void PayloadRun::add_payload(std::uint64_t callback_id, const std::string& payload) {
  if (!batch_.empty()) batch_ += ',';
  // The payload must already be JSON text, as it goes in unescaped: 7 and {"a":1} add [7,{"a":1}].
  batch_ += '[' + std::to_string(callback_id) + ',' + payload + ']';
}

void PayloadRun::add_held(std::uint64_t callback_id, std::uint32_t fetch_id) {
  if (!held_.empty()) held_ += ',';
  held_ += '[' + std::to_string(callback_id) + ',' + std::to_string(fetch_id) + ']';
}

std::string PayloadRun::batch_text() const {
  return batch_.empty() ? std::string("\"\"") : to_text(Json("[" + batch_ + "]"));
}

std::string PayloadRun::held_text() const { return "[" + held_ + "]"; }

void PayloadRun::clear() {
  batch_.clear();
  held_.clear();
}

}  // namespace velmoran::bridge

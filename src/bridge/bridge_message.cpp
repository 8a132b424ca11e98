/*
 * Splits a page message into views of the caller's text, and wraps an answer as JSON.
 */
#include "bridge/bridge_message.h"

namespace velmoran::bridge {

std::optional<BridgeMessage> parse_bridge_message(std::string_view text) {
  // Exactly 20 characters leave no room for a kind; 21 give an empty payload.
  if (text.size() <= kBridgeKeyLength) return std::nullopt;
  return BridgeMessage{text.substr(0, kBridgeKeyLength), text[kBridgeKeyLength], text.substr(kBridgeKeyLength + 1)};
}

std::string answer_text(const Reply::Answer& answer) {
  if (answer.ok) return R"({"ok":true,"value":)" + to_text(answer.value) + "}";
  return R"({"ok":false,"error":)" + to_text(answer.value) + "}";
}

}  // namespace velmoran::bridge

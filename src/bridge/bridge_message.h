#pragma once
// The texts that cross the web view's message channel, whatever carries them: a
// message from the host's script is the bridge key, a kind ("c" a call, "f" a
// fetch of a held payload) and the payload; an answer is one JSON text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command.h"

namespace velmoran::bridge {

// The bridge key's Z85 text is this long.
inline constexpr std::size_t kBridgeKeyLength = 20;

struct BridgeMessage {
  std::string_view key;
  char kind = 0;
  std::string_view payload;
};

// The parts of a message, or nullopt for one too short to hold a key and a kind.
std::optional<BridgeMessage> parse_bridge_message(std::string_view text);

// A call's answer for the host's script: {"ok":true,"value":...} or
// {"ok":false,"error":"..."}.
std::string answer_text(const Reply::Answer& answer);

}  // namespace velmoran::bridge

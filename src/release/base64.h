#pragma once
// Strict standard base64 (alphabet "+/", canonical "=" padding, no spare bits),
// whose errors name the offending symbol and its offset the way signatures are
// reported to the user.
#include <string>
#include <string_view>

#include "lib/result.h"

namespace velmoran::updater {

// The decoded bytes, or one of: "Invalid symbol B, offset N.", "Invalid input
// length: N", "Invalid last symbol B, offset N.", "Invalid padding".
Result<std::string> decode_base64(std::string_view text);

std::string encode_base64(std::string_view bytes);

}  // namespace velmoran::updater

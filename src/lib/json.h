#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace velmoran::bridge {

// Bridge values keep their keys in the order they were written.
using Json = nlohmann::ordered_json;

// Compact JSON text; text that is not valid UTF-8 is written with replacement
// characters rather than failing.
inline std::string to_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velmoran::bridge

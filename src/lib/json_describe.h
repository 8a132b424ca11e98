#pragma once
// How a JSON reader's errors name a value of the wrong kind: "string \"x\"",
// "integer `7`", "map" and the like.
#include <nlohmann/json.hpp>

#include <string>

namespace velmoran {

std::string describe_json_value(const nlohmann::ordered_json& value);

}  // namespace velmoran

/*
 * Turns a JSON value into a short phrase for error messages; arrays and objects give only their
 * kind, so a large one cannot flood the message.
 */
#include "lib/json_describe.h"

namespace velmoran {

std::string describe_json_value(const nlohmann::ordered_json& value) {
  using Kind = nlohmann::ordered_json::value_t;
  switch (value.type()) {
    case Kind::null: return "null";
    case Kind::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Kind::number_integer:
    case Kind::number_unsigned: return "integer `" + value.dump() + "`";
    case Kind::number_float: return "floating point `" + value.dump() + "`";
    // dump() adds the quotes and escapes control characters, which keeps the phrase on one line.
    case Kind::string: return "string " + value.dump();
    case Kind::array: return "sequence";
    case Kind::object: return "map";
    default: return "value";
  }
}

}  // namespace velmoran

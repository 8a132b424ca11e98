#pragma once
// A JSON reader for text from outside: linear in the text's size in time and
// memory, whatever its shape.
//  - Nesting deeper than a fixed limit is refused while reading, before anything
//    walks the value recursively.
//  - Members join an object in document order without a search per member (a
//    repeated key keeps its first place and takes the last value, as the plain
//    reader does).
//  - A reading may keep only the parts its caller reads; the rest is checked for
//    syntax and dropped, never built. What is kept is decided from a container's
//    class, worked out once when the container opens, so no path is ever built
//    or searched per member, however long the keys on the way.
//  - Positions are kept only for the values and keys of one class, when asked for.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace velmoran {

// A kept value's class: a small number its reader gives it. The root's is 0.
using JsonClass = int;

// Whether a member (`key`) or an array element (no key) of a kept container of
// class `container` is kept, and if so, its class; nullopt drops it.
using JsonKeepRule = std::function<std::optional<JsonClass>(JsonClass container, std::optional<std::string_view> key)>;

struct JsonReading {
  std::size_t depth_limit = 64;        // containers inside containers, the outermost counting 1
  std::string subject = "the JSON text";  // names the text in the depth error
  JsonKeepRule keep;                   // unset: everything is kept, all of class 0
  std::optional<JsonClass> positions_of;  // record where values of this class end, and their keys
};

struct JsonRead {
  nlohmann::ordered_json document;
  // With positions_of: the offset just past the last kept value of that class,
  // and the keys of its objects (kept or not) with the offset just past each, in
  // document order, repeats included.
  std::optional<std::size_t> value_end;
  std::vector<std::pair<std::string, std::size_t>> keys;
  // The kept objects (by the address of their member list, which stays put) in
  // which a kept key came more than once.
  std::unordered_set<const void*> repeated_keys_in;
};

// The error is the syntax reader's text with its line and column, or
// "<subject> nests deeper than <limit> levels at line L column C".
Result<JsonRead> read_json(std::string_view text, const JsonReading& reading = {});

// " at line L column C" for the offset just after the character read last.
std::string json_text_position(std::string_view text, std::size_t offset);

}  // namespace velmoran

#pragma once
// A JSON reader for text from outside: linear in the text's size in time and
// memory, whatever its shape.
//  - Nesting deeper than a fixed limit is refused while reading, before anything
//    walks the value recursively.
//  - Members join an object in document order without a search per member (a
//    repeated key keeps its first place and takes the last value, as the plain
//    reader does).
//  - A reading may keep only the parts its caller reads; the rest is checked for
//    syntax and dropped, never built.
//  - Positions are kept only for the kept values, and only when asked for.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace velmoran {

// Whether a member (`key`) or an array element (no key) of the container at
// `container_path` is kept. Paths are JSON pointers: "" the root, "/platforms".
using JsonKeepRule = std::function<bool(const std::string& container_path, std::optional<std::string_view> key)>;

struct JsonReading {
  std::size_t depth_limit = 64;        // containers inside containers, the outermost counting 1
  std::string subject = "the JSON text";  // names the text in the depth error
  JsonKeepRule keep;                   // unset: everything is kept
  bool positions = false;              // record where kept values and keys end
};

struct JsonRead {
  nlohmann::ordered_json document;
  // With positions: the offset just past each kept value, by path, and the kept
  // keys of each kept object with the offset just past each, duplicates included.
  std::unordered_map<std::string, std::size_t> value_end;
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::size_t>>> object_keys;
  // The kept objects (by the address of their member list, which stays put) in
  // which a kept key came more than once.
  std::unordered_set<const void*> repeated_keys_in;
};

// The error is the syntax reader's text with its line and column, or
// "<subject> nests deeper than <limit> levels at line L column C".
Result<JsonRead> read_json(std::string_view text, const JsonReading& reading = {});

// " at line L column C" for the offset just after the character read last.
std::string json_text_position(std::string_view text, std::size_t offset);

// A path segment appended to a path, escaped the way JSON pointers are.
std::string json_child_path(const std::string& path, std::string_view key);

}  // namespace velmoran

#pragma once
// The update manifest's JSON reading: only the parts the manifest reader looks at
// are built, with the offsets at which their values and keys end, so that errors
// about the document's shape can say "at line L column C".
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/json_reader.h"
#include "lib/result.h"

namespace velmoran::updater {

struct PositionedJson {
  nlohmann::ordered_json document;  // the kept parts; dropped containers stay as empty ones
  std::string text;                 // the text the offsets point into

  // By the value's path ("" the root, "/platforms", "/platforms/linux-x86_64").
  std::unordered_map<std::string, std::size_t> value_end;
  // The kept keys of each kept object, in document order, duplicates included.
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::size_t>>> object_keys;

  // " at line L column C" for the offset just after the character read last.
  std::string where(std::size_t offset) const;
  std::string where_value(const std::string& path) const;
};

// Reads `text` as JSON, keeping what `keep` names. The error is the reader's, with
// its line and column, or "<subject> nests deeper than 64 levels ...".
Result<PositionedJson> read_positioned_json(std::string text, const JsonKeepRule& keep, const std::string& subject);

// A path segment appended to a path, escaped the way JSON pointers are.
inline std::string child_path(const std::string& path, std::string_view key) { return json_child_path(path, key); }

}  // namespace velmoran::updater

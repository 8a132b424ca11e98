#pragma once
// A JSON reader that remembers where things were: the document, plus the offsets
// at which the values and keys of its top levels end, so that errors about the
// document's shape can say "at line L column C".
#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace velmoran::updater {

struct PositionedJson {
  nlohmann::ordered_json document;
  std::string text;  // the text the offsets point into

  struct ObjectInfo {
    std::vector<std::pair<std::string, std::size_t>> keys;  // in document order, duplicates included
  };
  // Keyed by the value's path ("" the root, "/platforms", "/platforms/linux-x86_64").
  std::map<std::string, std::size_t> value_end;
  std::map<std::string, ObjectInfo> objects;

  // " at line L column C" for the offset just after the character read last.
  std::string where(std::size_t offset) const;
  std::string where_value(const std::string& path) const;
};

// Reads `text` as JSON; positions are kept for paths up to `depth` levels deep. The
// error is the reader's, with its line and column.
Result<PositionedJson> read_positioned_json(std::string_view text, std::size_t depth = 3);

// A path segment appended to a path, escaped the way JSON pointers are.
std::string child_path(const std::string& path, std::string_view key);

}  // namespace velmoran::updater

#pragma once
// The update manifest's JSON reading: only the parts the manifest reader looks at
// are built. Positions ("at line L column C") are found only for what an error
// reports, by a second reading that keeps nothing but the way to that value.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lib/json_reader.h"
#include "lib/result.h"

namespace velmoran::updater {

// The keys from the root down to a value: {} the root, {"platforms", "linux-x86_64"}.
using JsonPath = std::vector<std::string>;

struct PositionedJson {
  nlohmann::ordered_json document;  // the kept parts
  std::string text;                 // the text positions point into
  std::unordered_set<const void*> repeated_keys_in;  // see JsonRead

  // " at line L column C" for the offset just after the character read last.
  std::string where(std::size_t offset) const;
  // Where the value at `path` ends; the end of the text when there is none.
  std::string where_value(const JsonPath& path) const;
  // The keys of the object at `path` with the offsets where they end, in document
  // order, repeats included.
  std::vector<std::pair<std::string, std::size_t>> keys_of(const JsonPath& path) const;
};

// Reads `text` as JSON, keeping what `keep` names. The error is the reader's, with
// its line and column, or "<subject> nests deeper than 64 levels ...".
Result<PositionedJson> read_positioned_json(std::string text, const JsonKeepRule& keep, const std::string& subject);

// `path` with `key` appended.
JsonPath child_path(JsonPath path, std::string_view key);

}  // namespace velmoran::updater

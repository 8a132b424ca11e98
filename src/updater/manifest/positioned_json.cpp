#include "updater/manifest/positioned_json.h"

namespace velmoran::updater {
namespace {

// Reads the text again keeping only the way to `target`, with the positions of
// the target and its keys. A value's class is how many keys of the way lead to
// it, so each key is compared once, with the one key its depth may match.
JsonRead locate(const std::string& text, const JsonPath& target) {
  JsonReading reading;
  reading.positions_of = static_cast<JsonClass>(target.size());
  reading.keep = [&](JsonClass container, std::optional<std::string_view> key) -> std::optional<JsonClass> {
    const auto matched = static_cast<std::size_t>(container);
    if (!key || matched >= target.size() || *key != target[matched]) return std::nullopt;
    return container + 1;
  };
  auto read = read_json(text, reading);
  return read ? std::move(*read) : JsonRead{};
}

}  // namespace

JsonPath child_path(JsonPath path, std::string_view key) {
  path.emplace_back(key);
  return path;
}

std::string PositionedJson::where(std::size_t offset) const { return json_text_position(text, offset); }

std::string PositionedJson::where_value(const JsonPath& path) const {
  return where(locate(text, path).value_end.value_or(text.size()));
}

std::vector<std::pair<std::string, std::size_t>> PositionedJson::keys_of(const JsonPath& path) const {
  return locate(text, path).keys;
}

Result<PositionedJson> read_positioned_json(std::string text, const JsonKeepRule& keep, const std::string& subject) {
  JsonReading reading;
  reading.subject = subject;
  reading.keep = keep;
  auto read = read_json(text, reading);
  if (!read) return std::move(read).take_error();
  PositionedJson out;
  out.document = std::move(read->document);
  out.text = std::move(text);
  out.repeated_keys_in = std::move(read->repeated_keys_in);
  return out;
}

}  // namespace velmoran::updater

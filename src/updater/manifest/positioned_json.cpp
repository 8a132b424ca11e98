#include "updater/manifest/positioned_json.h"

namespace velmoran::updater {
namespace {

bool within(const std::string& path, const std::string& ancestor) {
  return path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
         path[ancestor.size()] == '/';
}

// Reads the text again keeping only the way to `target` (and, with `members`, the
// target's own members), with positions.
JsonRead locate(const std::string& text, const std::string& target, bool members) {
  JsonReading reading;
  reading.positions = true;
  reading.keep = [&](const std::string& container, std::optional<std::string_view> key) {
    if (!key) return false;  // nothing the manifest reports on lies inside an array
    if (members && container == target) return true;
    std::string child = json_child_path(container, *key);
    return child == target || within(target, child);
  };
  auto read = read_json(text, reading);
  return read ? std::move(*read) : JsonRead{};
}

}  // namespace

std::string PositionedJson::where(std::size_t offset) const { return json_text_position(text, offset); }

std::string PositionedJson::where_value(const std::string& path) const {
  JsonRead found = locate(text, path, false);
  auto it = found.value_end.find(path);
  return where(it == found.value_end.end() ? text.size() : it->second);
}

std::vector<std::pair<std::string, std::size_t>> PositionedJson::keys_of(const std::string& path) const {
  JsonRead found = locate(text, path, true);
  auto it = found.object_keys.find(path);
  return it == found.object_keys.end() ? std::vector<std::pair<std::string, std::size_t>>{} : std::move(it->second);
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

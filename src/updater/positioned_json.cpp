/*
 * Runs the JSON reader with positions switched on and keeps the text beside the recorded offsets,
 * so that later errors can name a line and column.
 */
#include "updater/positioned_json.h"

namespace velmoran::updater {

std::string PositionedJson::where(std::size_t offset) const { return json_text_position(text, offset); }

// A path without a recorded end is reported at the end of the text.
std::string PositionedJson::where_value(const std::string& path) const {
  auto it = value_end.find(path);
  return where(it == value_end.end() ? text.size() : it->second);
}

Result<PositionedJson> read_positioned_json(std::string text, const JsonKeepRule& keep, const std::string& subject) {
  JsonReading reading;
  reading.subject = subject;
  reading.keep = keep;
  reading.positions = true;
  auto read = read_json(text, reading);
  if (!read) return std::move(read).take_error();
  PositionedJson out;
  out.document = std::move(read->document);
  // Moved only now, because read_json() needed the text above.
  out.text = std::move(text);
  out.value_end = std::move(read->value_end);
  out.object_keys = std::move(read->object_keys);
  return out;
}

}  // namespace velmoran::updater

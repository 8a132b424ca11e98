/*
 * Builds the event detail as a JSON object, with paths and position only when the caller gives
 * them, and returns it inside a script that dispatches the DOM event.
 */
#include "window/drop_event.h"

#include "lib/json.h"

namespace velmoran::window {

using bridge::Json;

std::string drag_drop_event_script(std::string_view type, const std::vector<std::string>* paths, int x, int y,
                                   bool with_position) {
  Json detail = Json::object();
  detail["type"] = std::string(type);
  // Null leaves the key out; an empty list still gives `[]`.
  if (paths) detail["paths"] = *paths;
  if (with_position) detail["position"] = {{"x", x}, {"y", y}};
  // ASCII-only JSON is a valid script expression whatever the paths hold.
  const std::string json = detail.dump(-1, ' ', true, Json::error_handler_t::replace);
  return "window.dispatchEvent(new CustomEvent('velmoran-drag-drop', {detail: " + json + "}));";
}

}  // namespace velmoran::window

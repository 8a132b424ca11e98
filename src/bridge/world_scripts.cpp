/*
 * Fills the placeholders of two script templates and returns the finished pair. The key and the
 * window label go in as JSON text, which brings its own quotes and escapes, while the handler and
 * the hooks flag go in as bare script text.
 */
#include "bridge/world_scripts.h"

#include "bridge/bridge_scripts.h"
#include "lib/json.h"

namespace velmoran::bridge {
namespace {

std::string replace_all(std::string text, std::string_view placeholder, std::string_view value) {
  // The search resumes after the inserted value, so a value that contains the placeholder is not
  // expanded again and the loop ends.
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace

WorldScripts world_scripts(const std::string& key, const std::string& window_label, std::string_view handler,
                           bool test_hooks) {
  const std::string_view hooks = test_hooks ? "true" : "false";
  std::string host = replace_all(scripts::bridge_world, "__VELMORAN_BRIDGE_KEY__", to_text(Json(key)));
  host = replace_all(std::move(host), "__VELMORAN_HANDLER__", handler);
  host = replace_all(std::move(host), "__VELMORAN_TEST_HOOKS__", hooks);
  std::string page = replace_all(scripts::page_world, "__VELMORAN_WINDOW_LABEL__", to_text(Json(window_label)));
  page = replace_all(std::move(page), "__VELMORAN_TEST_HOOKS__", hooks);
  return {std::move(host), std::move(page)};
}

}  // namespace velmoran::bridge

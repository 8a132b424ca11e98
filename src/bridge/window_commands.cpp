/*
 * Registers the commands by which a page controls windows and closes its resources. Each window
 * command is a small action wrapped by add_window_command; on_window works out the target label,
 * moves to the main thread, finds the window there and resolves the call with the action's result.
 * State changes answer null and queries answer a boolean. resource_close skips that path and works
 * directly on the resource tables.
 */
#include <functional>

#include "bridge/builtin_commands.h"

namespace velmoran::bridge {
namespace {

using WindowAction = std::function<Json(WindowControl&)>;

// Runs `action` on the named window (the calling one when `label` is absent) on
// the thread that owns the window, and answers with its result.
void on_window(Call call, WindowAction action) {
  auto label = call.optional<std::string>("label");
  // This is the case of a label that could not be read. An absent label succeeds with an empty
  // optional and falls back to the caller's window on the next line.
  if (!label) return call.reply.reject(label.error());
  std::string target = label->value_or(call.caller().window_label);
  // Fetched before the lambda below moves call away.
  AppControl& app = call.app();
  app.run_on_main([call = std::move(call), target = std::move(target), action = std::move(action)] {
    // Looked up by name inside the main-thread task, since the window may have gone after the
    // command was received.
    WindowControl* window = call.app().window(target);
    if (!window) return call.reply.reject("window not found");
    call.reply.resolve(action(*window));
  });
}

void add_window_command(CommandRegistry& registry, std::string name, WindowAction action) {
  // The action is copied for each call, so the registered handler keeps its own for the next one.
  registry.add(std::move(name), [action = std::move(action)](Call call) { on_window(std::move(call), action); });
}

}  // namespace

void register_window_commands(CommandRegistry& registry) {
  add_window_command(registry, "window_minimize", [](WindowControl& window) {
    window.minimize();
    return Json(nullptr);
  });
  add_window_command(registry, "window_toggle_maximize", [](WindowControl& window) {
    if (window.is_maximized()) window.unmaximize();
    else window.maximize();
    return Json(nullptr);
  });
  add_window_command(registry, "window_close", [](WindowControl& window) {
    window.close();
    return Json(nullptr);
  });
  add_window_command(registry, "window_start_dragging", [](WindowControl& window) {
    window.start_dragging();
    return Json(nullptr);
  });
  add_window_command(registry, "window_region_toggle_maximize", [](WindowControl& window) {
    // Unlike window_toggle_maximize, this follows the window's limits: a window of fixed size is
    // left as it is, and one that is not maximizable can be restored but not maximized. The call
    // still resolves with null when nothing changes.
    if (!window.is_resizable()) return Json(nullptr);
    if (window.is_maximized()) window.unmaximize();
    else if (window.is_maximizable()) window.maximize();
    return Json(nullptr);
  });
  add_window_command(registry, "window_is_maximized",
                     [](WindowControl& window) { return Json(window.is_maximized()); });
  add_window_command(registry, "window_is_minimized",
                     [](WindowControl& window) { return Json(window.is_minimized()); });
  add_window_command(registry, "window_is_resizable",
                     [](WindowControl& window) { return Json(window.is_resizable()); });
  add_window_command(registry, "window_is_maximizable",
                     [](WindowControl& window) { return Json(window.is_maximizable()); });
}

void register_resource_commands(CommandRegistry& registry) {
  registry.add("resource_close", [](Call call) {
    auto rid = call.required<ResourceId>("rid");
    if (!rid) return call.reply.reject(rid.error());
    const Caller& caller = call.caller();
    // Both labels come from the caller and not from the arguments, so the page chooses just the
    // id, within its own web view's, its own window's or the application's table.
    auto closed = call.resources().close(*rid, caller.window_label, caller.webview_label);
    if (!closed) return call.reply.reject(closed.error());
    call.reply.resolve(nullptr);
  });
}

}  // namespace velmoran::bridge

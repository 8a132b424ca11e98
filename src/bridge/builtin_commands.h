#pragma once
// The commands of the shell's own components that the page uses: the window
// operations of its title bar and drag regions, and releasing a resource.
#include "bridge/command.h"
#include "lib/component.h"

namespace velmoran::bridge {

// window_minimize, window_toggle_maximize, window_close, window_start_dragging,
// window_region_toggle_maximize and the queries window_is_maximized,
// window_is_minimized, window_is_resizable, window_is_maximizable.
void register_window_commands(CommandRegistry& registry);

// resource_close.
void register_resource_commands(CommandRegistry& registry);

// The program's own command handler: `app_info`, outside the permission check.
class OwnCommands final : public Component {
 public:
  std::string_view name() const override { return "app"; }
  Result<void> initialize(const BuiltInContext& context) override;
  void register_commands(CommandRegistry& registry) override;

  // {"version": ..., "debug": ...}, version first.
  static Json app_info(std::string_view version, bool debug);

 private:
  Json info_ = app_info("", false);
};

}  // namespace velmoran::bridge

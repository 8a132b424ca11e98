#include "shell_win32/win32_shell.h"

#include <string>

#include "platform/fail_fast.h"
#include "platform/paths.h"
#include "shell_win32/web_view_environment.h"

namespace velmoran::shell_win32 {

Result<int> Win32Shell::run(AppBuilder builder, BuiltInContext context) {
  // Components initialise in registration order; one that rejects its settings
  // stops the application from being built.
  for (auto& component : builder.components()) {
    if (auto ready = component->initialize(context); !ready)
      return fail(std::string(component->name()) + ": " + ready.error());
  }
  if (auto& own = builder.own_commands()) {
    if (auto ready = own->initialize(context); !ready) return std::move(ready).take_error();
  }

  // The set-up at the loop's start: the web view keeps its profile in the per-user
  // folder named after the application identifier.
  const auto profile = platform::user_data_dir() / context.config->identity.identifier;
  auto environment = WebViewEnvironment::create(profile);
  if (!environment) platform::fail_fast("Failed to setup app: " + environment.error());
  platform::fail_fast("Failed to setup app: this build has no window for the web view yet");
}

}  // namespace velmoran::shell_win32

#include "shell_win32/win32_shell.h"

#include <string>

#include "shell_win32/application.h"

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
  // Released, not torn down: the process exits with the loop's code.
  auto* application = new Application(std::move(builder), std::move(context));
  return application->run();
}

}  // namespace velmoran::shell_win32

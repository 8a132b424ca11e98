#include "shell/gtk_shell.h"

#include "shell/application.h"

namespace velmoran::shell {

Result<int> GtkShell::run(AppBuilder builder, BuiltInContext context) {
  auto app = Application::build(std::move(builder), std::move(context), options_);
  if (!app) return std::move(app).take_error();
  // Released, not torn down: the process exits with the loop's code.
  return app.value().release()->run();
}

}  // namespace velmoran::shell

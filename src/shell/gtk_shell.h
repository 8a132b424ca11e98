#pragma once
// The GTK shell, as start-up takes it.
#include "shell/shell_options.h"
#include "startup/shell.h"

namespace velmoran::shell {

class GtkShell final : public Shell {
 public:
  explicit GtkShell(ShellOptions options = {}) : options_(std::move(options)) {}
  Result<int> run(AppBuilder builder, BuiltInContext context) override;

 private:
  ShellOptions options_;
};

}  // namespace velmoran::shell

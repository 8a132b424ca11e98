#include "startup/run.h"

#include <cstdio>
#include <cstdlib>

#include "assets/built_in_assets.h"
#include "bridge/builtin_commands.h"
#include "lib/builder.h"
#include "platform/fail_fast.h"
#include "platform/health_signal.h"
#include "platform/process_identity.h"
#include "platform/thread.h"
#include "process/process_component.h"
#include "updater/rollback/start_watch.h"
#include "updater/update_component.h"

namespace velmoran {

BuiltInContext build_context_on_thread(std::function<std::optional<BuiltInContext>()> factory,
                                       std::size_t stack_bytes) {
  std::optional<BuiltInContext> context;
  auto started = platform::run_on_thread_and_wait("velmoran-context", stack_bytes,
                                                  [&] { context = factory(); });
  if (!started) platform::fail_fast("unable to create thread with 8MiB stack: " + started.error());
  if (!context) {
    std::fputs("failed to create the generated context\n", stderr);
    std::exit(101);
  }
  return std::move(*context);
}

void run(Shell& shell) {
  // Started to watch a new version's first start: that, and nothing else.
  if (auto watched = updater::start_watch_from_command_line(platform::program_arguments())) std::exit(*watched);
  platform::take_health_channel();

  AppBuilder builder;
  // Components initialise in this order: the update client, then restart and exit;
  // then the program's own command, app_info.
  builder.component(make_update_component())
      .component(make_process_component())
      .command_handler(std::make_unique<bridge::OwnCommands>());

  BuiltInContext context = build_context_on_thread(
      [] { return std::optional(make_built_in_context(assets::built_in_asset_store())); }, kContextStackBytes);

  auto code = shell.run(std::move(builder), std::move(context));
  if (!code) platform::fail_fast("error while running the application: " + code.error());
  // The application objects are not torn down: the process exits from here.
  std::exit(code.value());
}

}  // namespace velmoran
